/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_GX_BACKEND_URL?: string;
  readonly VITE_GX_PUBLISHABLE_KEY?: string;
  readonly VITE_GX_MODE?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
