// Writes the page: page.html with its style and its script inline, the
// script being page.mjs with the modules it imports put in place, and the
// program, a WASI module instrumented by Asyncify, in it as base64. The
// Content-Security-Policy allows exactly that script and that style, by
// their hashes, and the compiling of WebAssembly.
//
// Usage: node build_page.mjs PROGRAM.wasm OUTPUT.html
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [program, output] = process.argv.slice(2);
if (output === undefined) {
  process.stderr.write('usage: node build_page.mjs PROGRAM.wasm OUTPUT.html\n');
  process.exit(2);
}

// The module `name` and those it imports, each once, imports first, as one
// script: the import lines go, and so does the `export` of each declaration.
// program.mjs is made here, from the program.
function inline(name, done = new Set()) {
  if (done.has(name))
    return '';
  done.add(name);
  if (name === 'program.mjs') {
    const base64 = readFileSync(program).toString('base64');
    return `const program_base64 = '${base64}';\n`;
  }
  let before = '';
  const body = readFileSync(join(here, name), 'utf8').replace(
    /^import \{[^}]*\} from '\.\/([\w.]+)';\n/gm, (line, imported) => {
      before += inline(imported, done);
      return '';
    });
  if (/^\s*import\b/m.test(body))
    throw new Error(`${name}: an import that is not of a module of the page`);
  return before + body.replace(/^export (?=(async )?(function|class|const|let)\b)/gm, '');
}

function hash(text) {
  return `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

const script = inline('page.mjs');
const style = readFileSync(join(here, 'page.css'), 'utf8');
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');
const page = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('@CSP@', () => policy)
  .replace('@STYLE@', () => style)
  .replace('@SCRIPT@', () => script);
writeFileSync(output, page);
