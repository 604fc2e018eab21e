// Where the tests find what they test: the wasi build (RADDOPPIO_WASI_BUILD,
// build/wasi unless set) and the project's tools.
import { dirname, resolve } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

export const project = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const wasi_build = resolve(project, process.env.RADDOPPIO_WASI_BUILD ?? 'build/wasi');
export const page_file = resolve(wasi_build, 'raddoppio.html');
export const program_file = resolve(wasi_build, 'raddoppio.wasm');
export const async_program_file = resolve(wasi_build, 'src/web/raddoppio-async.wasm');
export const accented_program_file = resolve(wasi_build, 'tests/raddoppio-accented-async.wasm');
export const screenshots = resolve(wasi_build, 'screenshots');
export const wasi_run = resolve(project, 'tools/wasi-run');
