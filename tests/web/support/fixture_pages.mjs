// Pages built around small hand-written programs (tests/web/fixtures/*.wat)
// in place of raddoppio, for what raddoppio never does: stop on a trap,
// need what the page does not provide, print its lines slowly. Each is
// assembled by wabt's wat2wasm, instrumented by Asyncify as the program is,
// and written into a page by the page's own build.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import process from 'node:process';

import { project } from './paths.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'raddoppio-fixture-pages-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));

function run(tool, args) {
  const done = spawnSync(tool, args, { encoding: 'utf8' });
  if (done.status !== 0)
    throw new Error(`${tool}: ${done.error ?? done.stderr}`);
}

const built = new Map();

// The page around `program`, a WASI program instrumented as the page's is,
// written as NAME.html; returns its path.
export function page_around(program, name) {
  const page = join(scratch, `${name}.html`);
  run('node', [join(project, 'src/web/build/build_page.mjs'), 'esbuild', program, '0', page]);
  return page;
}

// The page around tests/web/fixtures/NAME.wat; returns its path.
export function fixture_page(name) {
  if (built.has(name))
    return built.get(name);
  const plain = join(scratch, `${name}.wasm`);
  const instrumented = join(scratch, `${name}-async.wasm`);
  run('wat2wasm', [join(project, 'tests/web/fixtures', `${name}.wat`), '-o', plain]);
  run('wasm-opt', [plain, '--asyncify', '--pass-arg=asyncify-imports@' +
                   'wasi_snapshot_preview1.fd_read,wasi_snapshot_preview1.poll_oneoff',
                   '-o', instrumented]);
  built.set(name, page_around(instrumented, name));
  return built.get(name);
}
