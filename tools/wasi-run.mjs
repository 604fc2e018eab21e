// The body of tools/wasi-run: runs the WASI program named first, with the
// arguments after it, on this process's standard streams. No directory is
// opened to the program.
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
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
