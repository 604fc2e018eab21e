// Writes the page: page.html with its style (page.css, minified by esbuild)
// inline, its script (page.mjs and the modules it imports, bundled and
// minified by esbuild) inline, and the program, a WASI module instrumented
// by Asyncify, in it as raw DEFLATE data in base64 (the browser's
// DecompressionStream reads it: a third of the size). The
// Content-Security-Policy allows exactly that script and that style, by
// their hashes, and the compiling of WebAssembly.
//
// Usage: node build/build_page.mjs ESBUILD PROGRAM.wasm VERSION OUTPUT.html
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';
import { constants, deflateRawSync } from 'node:zlib';

import { browsers } from './browsers.mjs';

const here = dirname(dirname(fileURLToPath(import.meta.url))); // the page's sources
const [esbuild, program, version, output] = process.argv.slice(2);
if (output === undefined) {
  process.stderr.write(
    'usage: node build/build_page.mjs ESBUILD PROGRAM.wasm VERSION OUTPUT.html\n');
  process.exit(2);
}

// The bundle, one script whose modules each keep their own scope: a syntax
// or scope error fails here, not in a browser. Run from this directory, so
// that nothing in it depends on where the sources are. The script and the
// style are written for the oldest browsers the page supports.
const target = `--target=${browsers.join(',')}`;
const script = execFileSync(esbuild, [
  'page.mjs', '--bundle', '--format=esm', '--minify', target, '--charset=utf8',
  '--legal-comments=none', '--log-level=warning',
], { cwd: here, encoding: 'utf8', maxBuffer: 16 << 20 }).trim();

const style = execFileSync(esbuild, ['page.css', '--minify', target, '--charset=utf8',
                                     '--log-level=warning'],
                           { cwd: here, encoding: 'utf8' }).trim();

// Text that would end its element early (esbuild writes "<\/script" in
// strings, and base64 has no '<') fails the build.
for (const [what, text] of [['the script', script], ['the style', style]]) {
  if (/<\/(script|style)/i.test(text))
    throw new Error(`${what} holds text that would close its element`);
}

function hash(text) {
  return `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

const policy = [
  "default-src 'none'",
  "img-src data:", // the empty icon, which keeps browsers from asking for /favicon.ico
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');
const page = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('@CSP@', () => policy)
  .replace('@STYLE@', () => style)
  .replaceAll('@VERSION@', () => version)
  .replace('@PROGRAM@', () => deflateRawSync(readFileSync(program), {
    level: constants.Z_BEST_COMPRESSION,
  }).toString('base64'))
  .replace('@SCRIPT@', () => script);
writeFileSync(output, page);
