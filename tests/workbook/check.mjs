// The workbook (src/web/workbook.mjs) opened and recalculated by two
// spreadsheet engines, LibreOffice Calc (headless, its profile set to
// recalculate every formula of an .xlsx at load) and Gnumeric (ssconvert
// --recalc), each sheet converted to CSV; the values compared with what the
// program printed for the same B and K, run here through a pipe. Then
// openpyxl reads the files (validate.py). The formulas carry no value
// computed in advance; a second copy of each file carries wrong ones, -7
// in every formula cell, which the engines must not show.
//
// Usage: node tests/workbook/check.mjs PROGRAM WORK_DIR
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

import { input_cells, make_workbook } from '../../src/web/workbook.mjs';
import { with_cached_values } from '../web/support/zip_read.mjs';

const [program, work] = process.argv.slice(2).map((path) => resolve(path));
const here = fileURLToPath(new URL('.', import.meta.url));
const date = new Date(Date.UTC(2026, 0, 1));
const minute = 60_000;

// Runs `command` with `args`; fails, with what it said, unless it ends with 0.
function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 2 * minute,
                                            maxBuffer: 64 << 20, ...options });
  if (result.error !== undefined || result.status !== 0) {
    throw new Error(`${command} ${args.join(' ')}: ${result.error?.message ?? ''} ` +
                    `status ${result.status}\n${result.stdout}\n${result.stderr}`);
  }
  return result.stdout;
}

// The two results the program prints for each pair [B, K], in one run.
function program_results(pairs) {
  const input = pairs.map(([b, k], i) => `${b} ${k} ${i + 1 < pairs.length ? 1 : 0}\n`).join('');
  const output = run(program, [], { input });
  const numbers = [...output.matchAll(/Istruzione [12]: (-?[0-9]+)\n/g)].map((m) => Number(m[1]));
  assert.equal(numbers.length, 2 * pairs.length, 'the program printed another number of results');
  return pairs.map((_, i) => [numbers[2 * i], numbers[2 * i + 1]]);
}

// The cases: those where 32 bits wrap around, both signs, zero, the
// bounds, halves of 16 bits, and pairs drawn from the whole range by a
// generator with a fixed seed.
const bounds = [-2147483648, 2147483647];
function battery() {
  const pairs = [
    [1, 4], [2, 4], [5, 4], [3, 5], [1, 1], [3, 0], [0, 0], [0, 7], [0, -2147483648],
    [-5, 2], [-1, -1], [7, -3], [1073741824, 3], [1073741824, 2], [1073741824, 1],
    [2147483647, 2147483647], [-2147483648, -1], [-2147483648, -2147483648],
    [2147483647, -2147483648], [-2147483648, 2147483647], [2147483647, 1], [-2147483648, 1],
    [-2147483648, 0], [65535, 65537], [65536, 65536], [-65536, 32768], [46341, 46341],
    [123456789, -987654321], [-1, 2147483647], [1, -2147483648], [536870912, 5],
  ];
  let seed = 20261216;
  const next = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed;
  };
  for (let i = 0; i < 300; ++i) {
    const draw = () => (i % 3 === 0 ? (next() >> 16) : (next() ^ (next() << 16)) | 0);
    pairs.push([draw(), draw()]);
  }
  for (const b of bounds)
    pairs.push([b, b - 1 | 0], [b + 1 | 0, b]);
  return pairs;
}

// A CSV file's rows, each an array of its fields (RFC 4180's quotes).
function csv_rows(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') {
        field += '"';
        ++i;
      } else if (ch === '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch === '"') {
      quoted = true;
    } else if (ch === ',') {
      row.push(field);
      field = '';
    } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && text[i + 1] === '\n')
        ++i;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else {
      field += ch;
    }
  }
  if (field !== '' || row.length > 0)
    rows.push([...row, field]);
  return rows;
}

// The engines: each converts `file` to a CSV file per sheet, recalculated,
// and gives { Confronto, Cicli } as rows.
const profile = join(work, 'libreoffice-profile');
const engines = {
  'LibreOffice Calc': (file, out) => {
    run('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore',
                    '--convert-to',
                    'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1',
                    '--outdir', out, file]);
    const base = file.replace(/^.*\//, '').replace(/\.xlsx$/, '');
    return (sheet) => join(out, `${base}-${sheet}.csv`);
  },
  Gnumeric: (file, out) => {
    run('ssconvert', ['--recalc', '-S', file, join(out, 'sheet-%s.csv')]);
    return (sheet) => join(out, `sheet-${sheet}.csv`);
  },
};

// LibreOffice recalculates an .xlsx at load only when told so, in its
// profile: a profile of its own, so that runs do not share one.
function make_profile() {
  mkdirSync(join(profile, 'user'), { recursive: true });
  const setting = '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">' +
    '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>'; // always
  writeFileSync(join(profile, 'user/registrymodifications.xcu'),
                '<?xml version="1.0" encoding="UTF-8"?>\n' +
                '<oor:items xmlns:oor="http://openoffice.org/2001/registry" ' +
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" ' +
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n' +
                `${setting}\n</oor:items>\n`);
}

let checked = 0;
let failed = 0;
// Compares one value shown by an engine with the one expected.
function expect(where, shown, expected) {
  ++checked;
  if (shown === String(expected))
    return;
  ++failed;
  if (failed <= 20)
    console.log(`  DIFFERS ${where}: the engine shows ${JSON.stringify(shown)}, ` +
                `expected ${expected}`);
}

const int32 = (x) => x | 0;
const no_side_effect = (b, k) => Math.imul(int32(2 * b), k);

// The sheet "Cicli" as an engine shows it, against the cycles.
function check_cycles(where, rows, cycles) {
  assert.equal(rows.length, cycles.length + 1, `${where}: rows of Cicli`);
  cycles.forEach(({ number, b, k, results }, i) => {
    const row = rows[i + 1];
    const at = `${where}, Cicli row ${i + 2} (B ${b}, K ${k})`;
    [number, b, k, results[0], results[1], results[0], results[1], no_side_effect(b, k), 'sì']
      .forEach((value, column) => expect(`${at} column ${'ABCDEFGHI'[column]}`, row[column],
                                         value));
  });
}

// The sheet "Confronto" as an engine shows it, for B, K and the program's
// results.
function check_comparison(where, rows, [b, k], [first, second]) {
  const value = (row) => rows[row - 1][1];
  const at = `${where}, Confronto B ${b} K ${k}`;
  const expected = { 4: b, 5: k, 8: b, 9: int32(2 * b), 10: first, 11: b, 12: int32(2 * b),
                     13: int32(4 * b), 14: second, 17: no_side_effect(b, k),
                     18: no_side_effect(b, k), 21: first, 22: second };
  for (const [row, number] of Object.entries(expected))
    expect(`${at} B${row}`, value(Number(row)), number);
  expect(`${at} C21`, rows[20][2], no_side_effect(b, k));
  expect(`${at} C22`, rows[21][2], no_side_effect(b, k));
  expect(`${at} D21`, rows[20][3], first === no_side_effect(b, k) ? 'sì' : 'no');
  expect(`${at} D22`, rows[21][3], second === no_side_effect(b, k) ? 'sì' : 'no');
}

mkdirSync(work, { recursive: true });
make_profile();
assert.deepEqual(input_cells, { b: 'B4', k: 'B5' });

const pairs = battery();
const results = program_results(pairs);
const cycles = pairs.map(([b, k], i) => ({ number: i + 1, b, k, results: results[i] }));
const comparisons = [[1, 4], [3, 5], [2147483647, 2147483647], [-2147483648, -1]];
const comparison_results = program_results(comparisons);

// The files: the battery in "Cicli", with 1 and 4 in "Confronto"; each
// other pair in "Confronto" with no cycles; and each with wrong values cached.
const files = comparisons.map(([b, k], i) => ({
  name: `confronto-${i + 1}`, pair: [b, k], results: comparison_results[i],
  cycles: i === 0 ? cycles : [],
}));
for (const file of files) {
  const bytes = make_workbook({ b: file.pair[0], k: file.pair[1], cycles: file.cycles, date });
  writeFileSync(join(work, `${file.name}.xlsx`), bytes);
  writeFileSync(join(work, `${file.name}-cached-wrong.xlsx`), with_cached_values(bytes, '-7'));
}

const versions = {
  'LibreOffice Calc': run('soffice', [`-env:UserInstallation=file://${profile}`, '--version'])
    .trim(),
  Gnumeric: run('ssconvert', ['--version']).split('\n')[0].trim(),
};
for (const [engine, convert] of Object.entries(engines)) {
  const failed_before = failed;
  for (const file of files) {
    for (const variant of ['', '-cached-wrong']) {
      const name = `${file.name}${variant}`;
      const out = join(work, `${engine.replace(/ .*/, '')}-${name}`);
      mkdirSync(out, { recursive: true });
      const sheet = convert(join(work, `${name}.xlsx`), out);
      const rows = (s) => csv_rows(readFileSync(sheet(s), 'utf8'));
      check_comparison(`${engine}, ${name}.xlsx`, rows('Confronto'), file.pair, file.results);
      check_cycles(`${engine}, ${name}.xlsx`, rows('Cicli'), file.cycles);
    }
  }
  console.log(`${engine} (${versions[engine]}): recalculated ${files.length * 2} files, ` +
              `${failed - failed_before} values differ`);
}

// Pictures of the two sheets as LibreOffice prints them, for the README:
// "Confronto" with 1 and 4, "Cicli" with a few cycles, wrap-arounds among
// them; PDF, then PNG (poppler's pdftoppm), cut to the sheets.
const session = [[1, 4], [2, 4], [3, 5], [1073741824, 3], [-2147483648, -1],
                 [2147483647, 2147483647]];
const session_results = program_results(session);
const pictures = join(work, 'pictures');
mkdirSync(pictures, { recursive: true });
writeFileSync(join(pictures, 'raddoppio.xlsx'), make_workbook({
  b: 1, k: 4, date,
  cycles: session.map(([b, k], i) => ({ number: i + 1, b, k, results: session_results[i] })),
}));
run('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore',
                '--convert-to', 'pdf', '--outdir', pictures, join(pictures, 'raddoppio.xlsx')]);
for (const [page, name, height] of [[1, 'confronto', 600], [2, 'cicli', 130]]) {
  run('pdftoppm', ['-png', '-singlefile', '-r', '100', '-f', page, '-l', page, '-x', '32', '-y',
                   '65', '-W', '1095', '-H', height, join(pictures, 'raddoppio.pdf'),
                   join(pictures, `workbook-${name}`)].map(String));
}
console.log(`pictures of the sheets: ${pictures}/workbook-confronto.png, workbook-cicli.png`);

// openpyxl (Debian's, for Debian's Python, whatever python3 is first on the
// PATH): loads every file without a warning, finds no macro, link or
// reference out of the workbook, numbers as numbers, and no value cached
// in the files as made (the wrong ones in the others).
run('/usr/bin/python3', ['-W', 'error', join(here, 'validate.py'),
                ...files.map((file) => join(work, `${file.name}.xlsx`))], { stdio: 'inherit' });
run('/usr/bin/python3', ['-W', 'error', join(here, 'validate.py'), '--cached=-7',
                ...files.map((file) => join(work, `${file.name}-cached-wrong.xlsx`))],
    { stdio: 'inherit' });

console.log(`cases: ${cycles.length} cycles in Cicli, ${comparisons.length} pairs in Confronto ` +
            `(${comparisons.map((pair) => pair.join(' ')).join(', ')})`);
console.log(`${checked} values compared, ${failed} differ`);
process.exit(failed === 0 ? 0 : 1);
