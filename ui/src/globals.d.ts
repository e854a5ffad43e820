/** The error-report address, put in by the build (vite.config.ts). */
declare const __QUILLET_REPORTS_DSN__: string;
