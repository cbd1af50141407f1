import type { RouteRecordRaw } from 'vue-router'

declare module 'vue-router' {
  interface RouteMeta {
    title?: string
    public?: boolean
    // Needs a chosen organization (every screen of the layout does).
    organization?: boolean
    admin?: boolean
    // Works without an organization (administration of users, organizations
    // and roles), so a super administrator can set up the first organization.
    global?: boolean
  }
}

export const routes: RouteRecordRaw[] = [
  { path: '/login', name: 'login', component: () => import('@/views/LoginView.vue'), meta: { public: true, title: '登录' } },
  {
    path: '/select-organization',
    name: 'select-organization',
    component: () => import('@/views/OrganizationPickerView.vue'),
    meta: { title: '选择公司' },
  },
  {
    path: '/',
    component: () => import('@/layouts/AppLayout.vue'),
    meta: { organization: true },
    children: [
      { path: '', name: 'dashboard', component: () => import('@/views/DashboardView.vue'), meta: { title: '首页概览' } },
      { path: 'materials', name: 'materials', component: () => import('@/views/materials/MaterialListView.vue'), meta: { title: '物料管理' } },
      { path: 'materials/:id(\\d+)', name: 'material-detail', component: () => import('@/views/materials/MaterialDetailView.vue'), meta: { title: '物料详情' } },
      { path: 'materials/import', name: 'material-import', component: () => import('@/views/imports/MaterialImportView.vue'), meta: { title: '物料导入' } },
      { path: 'materials/labels', name: 'material-labels', component: () => import('@/views/materials/MaterialLabelsView.vue'), meta: { title: '物料标签' } },
      { path: 'material-logs', name: 'material-logs', component: () => import('@/views/materials/MaterialLogView.vue'), meta: { title: '物料变更记录' } },
      { path: 'inbound', name: 'inbound', component: () => import('@/views/orders/OrderListView.vue'), meta: { title: '入库管理' }, props: { kind: 'inbound' } },
      { path: 'inbound/new', name: 'inbound-new', component: () => import('@/views/orders/InboundFormView.vue'), meta: { title: '新建入库单' } },
      { path: 'inbound/:id(\\d+)', name: 'inbound-detail', component: () => import('@/views/orders/OrderDetailView.vue'), meta: { title: '入库单详情' }, props: { kind: 'inbound' } },
      { path: 'inbound/:id(\\d+)/edit', name: 'inbound-edit', component: () => import('@/views/orders/InboundFormView.vue'), meta: { title: '修改入库单' } },
      { path: 'outbound', name: 'outbound', component: () => import('@/views/orders/OrderListView.vue'), meta: { title: '出库管理' }, props: { kind: 'outbound' } },
      { path: 'outbound/new', name: 'outbound-new', component: () => import('@/views/orders/OutboundFormView.vue'), meta: { title: '新建出库单' } },
      { path: 'outbound/:id(\\d+)', name: 'outbound-detail', component: () => import('@/views/orders/OrderDetailView.vue'), meta: { title: '出库单详情' }, props: { kind: 'outbound' } },
      { path: 'outbound/:id(\\d+)/edit', name: 'outbound-edit', component: () => import('@/views/orders/OutboundFormView.vue'), meta: { title: '修改出库单' } },
      { path: 'stock', name: 'stock', component: () => import('@/views/stock/StockListView.vue'), meta: { title: '库存总览' } },
      { path: 'stock/warning', name: 'stock-warning', component: () => import('@/views/stock/StockWarningView.vue'), meta: { title: '低库存预警' } },
      { path: 'stock/opening', name: 'opening-stock', component: () => import('@/views/imports/OpeningStockImportView.vue'), meta: { title: '期初库存导入' } },
      { path: 'stock/logs', name: 'stock-logs', component: () => import('@/views/stock/StockLogView.vue'), meta: { title: '库存流水' } },
      { path: 'stock/:materialId(\\d+)', name: 'stock-detail', component: () => import('@/views/stock/StockDetailView.vue'), meta: { title: '物料库存详情' } },
      { path: 'applications/my', name: 'my-applications', component: () => import('@/views/applications/MyApplicationsView.vue'), meta: { title: '我的申请' } },
      { path: 'applications', name: 'applications', component: () => import('@/views/applications/ApplicationReviewView.vue'), meta: { title: '申请审批', admin: true } },
      { path: 'master/categories', name: 'categories', component: () => import('@/views/master/CategoryView.vue'), meta: { title: '物料分类' } },
      { path: 'master/units', name: 'units', component: () => import('@/views/master/UnitView.vue'), meta: { title: '计量单位' } },
      { path: 'master/code-rules', name: 'code-rules', component: () => import('@/views/master/CodeRuleView.vue'), meta: { title: '编码规则' } },
      { path: 'master/partners', name: 'partners', component: () => import('@/views/master/PartnerView.vue'), meta: { title: '业务伙伴', admin: true } },
      { path: 'master/warehouse', name: 'warehouse', component: () => import('@/views/master/WarehouseView.vue'), meta: { title: '仓库与库位', admin: true } },
      { path: 'admin/users', name: 'users', component: () => import('@/views/admin/UserView.vue'), meta: { title: '用户管理', admin: true, global: true } },
      { path: 'admin/organizations', name: 'organizations', component: () => import('@/views/admin/OrganizationView.vue'), meta: { title: '公司管理', admin: true, global: true } },
      { path: 'admin/roles', name: 'roles', component: () => import('@/views/admin/RoleView.vue'), meta: { title: '角色与权限', admin: true, global: true } },
    ],
  },
  { path: '/:rest(.*)*', name: 'not-found', component: () => import('@/views/NotFoundView.vue'), meta: { public: true, title: '页面不存在' } },
]
