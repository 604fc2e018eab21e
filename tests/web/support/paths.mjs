// Where the tests find what they test: the wasi build (RADDOPPIO_WASI_BUILD,
// build/wasi unless set) and the project's tools; and what a test needs of
// them, so that the tests that need nothing built run without a build.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';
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

// Whatever is missing, the tests run where the build is named
// (RADDOPPIO_WASI_BUILD set, as the tools that check the page and
// tools/mutate set it), and fail there: a build that lacks a file, or a
// machine that lacks a tool, must not pass for one whose tests skip.
const must_run = process.env.RADDOPPIO_WASI_BUILD !== undefined;

// node:test's options for a test or suite that needs `files` of the wasi
// build: skipped while one is missing, saying which and how to build it.
export function needs_built(...files) {
  const missing = files.find((file) => !existsSync(file));
  if (must_run || missing === undefined)
    return {};
  return { skip: `${relative(project, missing)} is not built ` +
                 '(cmake --preset wasi && cmake --build --preset wasi)' };
}

// node:test's options for a test or suite that runs `tools` (each
// [command, package]): skipped while one is not found, saying which and
// how to install it.
export function needs_tools(...tools) {
  const missing = tools.find(([command]) => spawnSync(command, ['--version']).error !== undefined);
  if (must_run || missing === undefined)
    return {};
  return { skip: `${missing[0]} is not installed (apt-get install ${missing[1]}; ` +
                 'tools/check-web installs it)' };
}

const modules = new Map();

// The WebAssembly module in `file`, compiled when first asked for: a test
// file reads what it runs only in the tests that run it.
export function module_in(file) {
  if (!modules.has(file))
    modules.set(file, new WebAssembly.Module(readFileSync(file)));
  return modules.get(file);
}
