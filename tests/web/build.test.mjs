// How the page is written (src/web/build/build_page.mjs): one script, each module
// in its own scope, allowed by the Content-Security-Policy by its hash, that
// text cannot end early; a script that does not parse fails the build.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync,
         writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { inflateRawSync } from 'node:zlib';

import { page_file, project } from './support/paths.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'raddoppio-build-'));
after(() => rmSync(scratch, { recursive: true, force: true }));
const program = join(scratch, 'program.wasm');
writeFileSync(program, Buffer.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]));

// Builds the page from a copy of src/web, changed by `change(folder)`.
// Returns the page, or the failure's message.
function build(name, change = () => {}) {
  const sources = join(scratch, name);
  cpSync(join(project, 'src/web'), sources, { recursive: true });
  change(sources);
  const page = join(scratch, `${name}.html`);
  const run = spawnSync('node', [join(sources, 'build/build_page.mjs'), 'esbuild', program, '9.8.7',
                                 page],
                        { encoding: 'utf8' });
  return run.status === 0 ? { page: readFileSync(page, 'utf8') } : { error: run.stderr };
}

// The inline scripts and styles of `page`, and its policy.
function parts(page) {
  return {
    scripts: [...page.matchAll(/<script type="module">([^]*?)<\/script>/g)].map((m) => m[1]),
    styles: [...page.matchAll(/<style>([^]*?)<\/style>/g)].map((m) => m[1]),
    policy: page.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1],
  };
}

const sha256 = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

describe('the build of the page', () => {
  it('is written again when any of its sources changes: every one is in the list', () => {
    const listed = readFileSync(join(project, 'src/web/CMakeLists.txt'), 'utf8')
      .match(/set\(page_sources\n([^)]*)\)/)[1].split('\n').map((line) => line.trim())
      .filter((line) => line !== '');
    const sources = ['page.html', 'page.css',
                     ...readdirSync(join(project, 'src/web'))
                       .filter((name) => name.endsWith('.mjs')),
                     // build/step_log_header.mjs writes the program's header, not the page.
                     ...readdirSync(join(project, 'src/web/build'))
                       .filter((name) => name !== 'step_log_header.mjs')
                       .map((name) => `build/${name}`)];
    assert.deepEqual(sources.filter((name) => !listed.includes(name)), [],
                     'sources the page is not written again for');
  });
});

describe('the page as written', () => {
  // 144 KiB since the class summary, which takes about 19 KiB of it.
  it('is one file of less than 144 KiB, the program in it', () => {
    const size = statSync(page_file).size;
    assert.ok(size < 144 * 1024, `${page_file} is ${size} bytes`);
  });

  it('holds one script and one style, each allowed by its hash, and nothing else', () => {
    const { page, error } = build('as-is');
    assert.equal(error, undefined);
    const { scripts, styles, policy } = parts(page);
    assert.equal(scripts.length, 1);
    assert.equal(styles.length, 1);
    assert.equal(policy, ["default-src 'none'", "img-src data:",
                          `script-src ${sha256(scripts[0])} 'wasm-unsafe-eval'`,
                          `style-src ${sha256(styles[0])}`, "base-uri 'none'",
                          "form-action 'none'"].join('; '));
    assert.ok(page.includes('<footer data-version="9.8.7">raddoppio 9.8.7</footer>'),
              'no version at the foot, for the eye and for the saved work');
    const carried = page.match(/id="program">([A-Za-z0-9+/=]*)</)?.[1];
    assert.deepEqual(new Uint8Array(inflateRawSync(Buffer.from(carried ?? '', 'base64'))),
                     new Uint8Array(readFileSync(program)),
                     'the program, inflated, is not the one built');
  });

  it('keeps each module in its own scope, and text in it from ending the script', () => {
    // byte_queue.mjs has a utf8() of its own, which it does not export.
    const { page, error } = build('clashing', (folder) => {
      appendFileSync(join(folder, 'page.mjs'), '\nconst utf8 = "</script><b>";\n' +
                     'globalThis.raddoppio_check = utf8;\n');
    });
    assert.equal(error, undefined, 'a name declared in two modules');
    assert.equal(parts(page).scripts.length, 1);
    assert.ok(!/<\/script><b>/i.test(parts(page).scripts[0]), 'the text closes the script');
  });

  it('fails on a script that does not parse', () => {
    const { error } = build('broken', (folder) => {
      appendFileSync(join(folder, 'keys.mjs'), '\nconst = ;\n');
    });
    assert.match(error ?? '', /keys\.mjs/);
  });
});
