/// <reference types="vitest/config" />
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import Components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'

// The server in front of the API serves the built files; during `npm run dev`
// the API is proxied to a locally running server.
const apiTarget = process.env.WMS_API_TARGET ?? 'http://127.0.0.1:8082'

export default defineConfig({
  plugins: [
    vue(),
    Components({
      resolvers: [ElementPlusResolver({ importStyle: 'css' })],
      dts: 'src/components.d.ts',
    }),
  ],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  server: {
    proxy: {
      '/api': apiTarget,
      '/uploads': apiTarget,
      '/ws': { target: apiTarget.replace(/^http/, 'ws'), ws: true },
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The API description's viewer is a page of its own (/api/docs), so it
    // never weighs on the application's first load.
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        'api-docs': fileURLToPath(new URL('./api-docs.html', import.meta.url)),
      },
    },
    // Swagger UI comes as one prebuilt bundle of about 1.8 MB.
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.ts'],
    // Only Element Plus's style modules go through Vite, which reads their
    // style sheets as empty; the library itself loads natively, far faster.
    server: { deps: { inline: [/element-plus\/es\/components\/[^/]+\/style\//] } },
    // Component tests mount Element Plus in jsdom; slow on a shared machine.
    testTimeout: 30_000,
  },
})
