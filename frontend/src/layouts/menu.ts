// The side menu. Entries marked admin are shown to super administrators only;
// the server refuses the calls behind them for everyone else anyway.

export interface MenuEntry {
  title: string
  path?: string
  admin?: boolean
  children?: MenuEntry[]
}

export const MENU: MenuEntry[] = [
  { title: '首页概览', path: '/' },
  {
    title: '物料',
    children: [
      { title: '物料管理', path: '/materials' },
      { title: '物料变更记录', path: '/material-logs' },
      { title: '物料导入', path: '/materials/import' },
    ],
  },
  {
    title: '出入库',
    children: [
      { title: '入库管理', path: '/inbound' },
      { title: '出库管理', path: '/outbound' },
    ],
  },
  {
    title: '库存',
    children: [
      { title: '库存总览', path: '/stock' },
      { title: '低库存预警', path: '/stock/warning' },
      { title: '库存流水', path: '/stock/logs' },
      { title: '期初库存导入', path: '/stock/opening' },
    ],
  },
  {
    title: '物料申请',
    children: [
      { title: '我的申请', path: '/applications/my' },
      { title: '申请审批', path: '/applications', admin: true },
    ],
  },
  {
    title: '基础数据',
    children: [
      { title: '物料分类', path: '/master/categories' },
      { title: '计量单位', path: '/master/units' },
      { title: '编码规则', path: '/master/code-rules' },
      { title: '业务伙伴', path: '/master/partners', admin: true },
      { title: '仓库与库位', path: '/master/warehouse', admin: true },
    ],
  },
  {
    title: '系统管理',
    admin: true,
    children: [
      { title: '用户管理', path: '/admin/users' },
      { title: '公司管理', path: '/admin/organizations' },
      { title: '角色与权限', path: '/admin/roles' },
    ],
  },
]

export function visibleMenu(menu: MenuEntry[], isAdmin: boolean): MenuEntry[] {
  return menu
    .filter((entry) => isAdmin || !entry.admin)
    .map((entry) => (entry.children ? { ...entry, children: visibleMenu(entry.children, isAdmin) } : entry))
    .filter((entry) => !entry.children || entry.children.length > 0)
}
