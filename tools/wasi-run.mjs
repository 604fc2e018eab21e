// The body of tools/wasi-run: runs the WASI program named first, with the
// arguments after it, on this process's standard streams. No directory is
// opened to the program. What raddoppio tells of its steps (the functions
// it imports from the module "raddoppio"), which only the page shows, is
// taken and dropped.
import { readFile } from 'node:fs/promises';
import process from 'node:process';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
if (program === undefined) {
  process.stderr.write('usage: tools/wasi-run PROGRAM.wasm [ARGUMENT...]\n');
  process.exit(2);
}

let bytes;
try {
  bytes = await readFile(program);
} catch (error) {
  process.stderr.write(`tools/wasi-run: ${program}: ${error.message}\n`);
  process.exit(127);
}
const wasi = new WASI({
  version: 'preview1',
  args: [program, ...args],
  env: process.env,
  returnOnExit: true,
});
const module = await WebAssembly.compile(bytes);
const steps = {};
for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
  if (from === 'raddoppio' && kind === 'function')
    steps[name] = () => {};
}
const instance = await WebAssembly.instantiate(module,
                                               { ...wasi.getImportObject(), raddoppio: steps });
process.exitCode = wasi.start(instance);
