import type { Plugin } from 'vite';

export declare const headScriptFileName: string;
export declare const headScriptSource: string;
export declare function officeHeadScript(): Plugin;
