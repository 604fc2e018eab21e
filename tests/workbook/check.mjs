// The workbook (src/web/workbook.mjs) read by four readers: LibreOffice
// Calc (headless, its profile set to recalculate every formula of an .xlsx
// at load) and Gnumeric (ssconvert --recalc), which compute it again, each
// sheet converted to CSV; HyperFormula, which reads no .xlsx and computes
// the formulas given to it cell by cell (hyperformula.mjs), and whose INT
// truncates toward zero where the others round down; and openpyxl
// (validate.py), which computes nothing, and shows the values cached in
// the file. Every cell they show is compared with what it must hold: the
// program's results, printed here through a pipe for the same B and K, and
// each step worked out here. A second copy of each file caches wrong
// values, -7 in every formula, which LibreOffice and Gnumeric must not
// show and openpyxl must. LibreOffice and Gnumeric also read the cells to
// type into as whole numbers of 32 bits; LibreOffice prints the comparison
// of "Cicli" alone, on pages headed by its headings.
//
// Usage: node tests/workbook/check.mjs PROGRAM WORK_DIR [WORKBOOK]
//   WORKBOOK: check that file alone (a release's), against the program's
//   results for the B and K it holds, in place of the files made here.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

import { case_layout, case_product_columns, cycle_columns, input_cells, make_workbook }
  from '../../src/web/workbook.mjs';
import { with_cached_values } from '../web/support/zip_read.mjs';
import { hyperformula_sheets, hyperformula_version } from './hyperformula.mjs';

const [program, work, given] = process.argv.slice(2).map((path) => resolve(path));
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

// The readers: each reads `file`, writing what it needs in `out`, and
// gives the rows of a sheet by its name, each an array of its values as
// text. LibreOffice and Gnumeric recalculate, and write a CSV file per
// sheet; HyperFormula computes the formulas alone; openpyxl shows the
// values cached, and checks the file as it reads it (see validate.py).
const profile = join(work, 'libreoffice-profile');
const soffice = (args) => run('soffice', [`-env:UserInstallation=file://${profile}`,
                                          '--headless', '--norestore', ...args]);
const base_name = (file) => file.replace(/^.*\//, '').replace(/\.xlsx$/, '');
const csv_sheet = (path_of) => (sheet) => csv_rows(readFileSync(path_of(sheet), 'utf8'));
const readers = {
  'LibreOffice Calc': (file, out) => {
    soffice(['--convert-to',
             'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1',
             '--outdir', out, file]);
    return csv_sheet((sheet) => join(out, `${base_name(file)}-${sheet}.csv`));
  },
  Gnumeric: (file, out) => {
    run('ssconvert', ['--recalc', '-S', file, join(out, 'sheet-%s.csv')]);
    return csv_sheet((sheet) => join(out, `sheet-${sheet}.csv`));
  },
  HyperFormula: (file) => {
    const sheets = hyperformula_sheets(readFileSync(file));
    return (sheet) => sheets[sheet];
  },
  openpyxl: (file, out) => {
    run('/usr/bin/python3', ['-W', 'error', join(here, 'validate.py'), `--dump=${out}`, file]);
    return csv_sheet((sheet) => join(out, `${sheet}.csv`));
  },
};
// Those that read the values cached, and are given wrong ones too.
const recalculating = ['LibreOffice Calc', 'Gnumeric'];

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
// Compares one value shown with the one expected.
function expect(where, shown, expected) {
  ++checked;
  if (shown === String(expected))
    return;
  ++failed;
  if (failed <= 20)
    console.log(`  DIFFERS ${where}: ${JSON.stringify(shown)} shown, ${expected} expected`);
}

// What each step gives, worked out here in 32-bit arithmetic.
const int32 = (x) => x | 0;
const high = (x) => Math.floor(x / 65536);
const low = (x) => x - 65536 * high(x);
// The cells of a product's steps (halves, crossed products modulo 2^16),
// by their keys.
function product(x, y) {
  return { x_high: high(x), x_low: low(x), y_high: high(y), y_low: low(y),
           crossed: low(high(x) * low(y) + low(x) * high(y)), product: Math.imul(x, y) };
}
const differ = 'no: la seconda chiamata di c trova B già raddoppiato';

// Every value of "Confronto", or, `of_cycle`, of "Ciclo N", for B, K and
// the program's results: { ref: value }.
function case_expected([b, k], [first, second], of_cycle) {
  const row = case_layout(of_cycle);
  const r = int32(2 * b);
  const r2 = int32(2 * r);
  const twice_b_k = Math.imul(r, k);
  const values = {
    [`B${row.b}`]: b, [`B${row.k}`]: k,
    [`D${row.b}`]: 'number1, il valore letto per B',
    [`D${row.k}`]: 'number2, il valore letto per K',
    [`B${row.result_1}`]: first, [`C${row.result_1}`]: twice_b_k,
    [`D${row.result_1}`]: first === twice_b_k ? 'sì' : 'no',
    [`B${row.result_2}`]: second, [`C${row.result_2}`]: twice_b_k,
    [`D${row.result_2}`]: second === twice_b_k ? 'sì' : differ,
    [`B${row.set_1}`]: b, [`B${row.r}`]: r, [`B${row.first}`]: first, [`B${row.set_2}`]: b,
    [`B${row.r1}`]: r, [`B${row.k_minus_1}`]: int32(k - 1), [`B${row.r2}`]: r2,
    [`B${row.times}`]: Math.imul(int32(k - 1), r2), [`B${row.second}`]: second,
    [`B${row.twice_b}`]: r, [`B${row.twice_b_k}`]: twice_b_k,
  };
  if (of_cycle)
    values[`B${row.same}`] = 'sì';
  for (const [key, x, y] of [['first', r, k], ['times', int32(k - 1), r2],
                               ['twice_b_k', r, k]]) {
    for (const [step, value] of Object.entries(product(x, y))) {
      if (step !== 'product')
        values[`${case_product_columns[step]}${row[key]}`] = value;
    }
  }
  return values;
}

// Every value of "Cicli"'s rows, by cycle, from the program's results:
// { ref: value }.
function cycles_expected(cycles) {
  const values = {};
  cycles.forEach(({ number, b, k, results: [first, second] }, i) => {
    const r = int32(2 * b);
    const r2 = int32(2 * r);
    const twice_b_k = Math.imul(r, k);
    const row = {
      number, b, k, printed_1: first, twice_b_k_1: twice_b_k, printed_2: second,
      twice_b_k_2: twice_b_k,
      verdict: first !== twice_b_k ? 'no' : second === twice_b_k ? 'sì' : differ,
      r, first, r1: r, k_minus_1: int32(k - 1), r2, times: Math.imul(int32(k - 1), r2), second,
      same: 'sì',
    };
    for (const [name, x, y] of [['first', r, k], ['times', int32(k - 1), r2]]) {
      for (const [step, value] of Object.entries(product(x, y))) {
        if (step !== 'product')
          row[`${name}_${step}`] = value;
      }
    }
    for (const [key, value] of Object.entries(row))
      values[`${cycle_columns[key]}${i + 3}`] = value;
  });
  return values;
}

// Compares a sheet's rows, as a reader shows them, with `expected` ({ ref:
// value }).
function compare(where, rows, expected) {
  for (const [ref, value] of Object.entries(expected)) {
    const [, letters, row] = ref.match(/^([A-Z]+)([0-9]+)$/);
    const column = [...letters].reduce((n, l) => n * 26 + l.charCodeAt(0) - 64, 0) - 1;
    expect(`${where}!${ref}`, rows[row - 1]?.[column], value);
  }
}

// A file's sheets as they must show: { sheet: { ref: value } }, and how
// many rows "Cicli" has.
function expected_sheets({ pair, results, cycles }) {
  const sheets = { Confronto: case_expected(pair, results, false), Cicli: cycles_expected(cycles) };
  const last = cycles.at(-1);
  if (last !== undefined)
    sheets[`Ciclo ${last.number}`] = case_expected([last.b, last.k], last.results, true);
  return sheets;
}

// LibreOffice and Gnumeric, reading the cells of "Confronto" to type into
// (each saves the file in its own format, whose validation is read here):
// whole numbers from -2^31 to 2^31 - 1, refused otherwise, with a message.
function check_input(file) {
  const out = join(work, 'validation');
  mkdirSync(out, { recursive: true });
  soffice(['--convert-to', 'ods', '--outdir', out, file]);
  const ods = run('unzip', ['-p', join(out, `${base_name(file)}.ods`), 'content.xml']);
  const rule = ods.match(/<table:content-validation [^>]*>.*?<\/table:content-validation>/s)?.[0];
  expect('LibreOffice Calc, the validation of B and K',
         rule?.match(/table:condition="([^"]*)"/)?.[1],
         'of:cell-content-is-whole-number() and cell-content-is-between(-2147483648,2147483647)');
  expect('LibreOffice Calc, the refusal', rule?.match(/<table:error-message [^>]*/)?.[0]
    .match(/table:message-type="([^"]*)".*table:display="([^"]*)"/)?.slice(1).join(' '),
         'stop true');
  const name = rule?.match(/table:name="([^"]*)"/)?.[1];
  const validated = (ods.match(new RegExp(`table:content-validation-name="${name}"`, 'g')) ?? [])
    .length;
  expect('LibreOffice Calc, cells validated', String(validated), 2);
  run('ssconvert', [file, join(out, 'book.gnumeric')]);
  const gnumeric = run('zcat', [join(out, 'book.gnumeric')]);
  const first_sheet = gnumeric.slice(0, gnumeric.indexOf('</gnm:Sheet>'));
  const covered = [];
  const rules = new Set();
  for (const [, at, style] of first_sheet
    .matchAll(/<gnm:StyleRegion ([^>]*)>(.*?)<\/gnm:StyleRegion>/gs)) {
    const rule = style.match(new RegExp('<gnm:Validation ([^>]*)>\\s*<gnm:Expression0>([^<]*)' +
                                        '</gnm:Expression0>\\s*<gnm:Expression1>([^<]*)<'));
    if (rule === null)
      continue;
    const [col_1, row_1, col_2, row_2] = ['startCol', 'startRow', 'endCol', 'endRow']
      .map((name) => Number(at.match(new RegExp(`${name}="([0-9]+)"`))[1]));
    for (let col = col_1; col <= col_2; ++col) {
      for (let row = row_1; row <= row_2; ++row)
        covered.push(`${String.fromCharCode(65 + col)}${row + 1}`);
    }
    rules.add([...['Style', 'Type', 'Operator'].map((name) =>
      rule[1].match(new RegExp(`${name}="([^"]*)"`))[1]), rule[2], rule[3]].join(' '));
  }
  expect('Gnumeric, the cells validated', covered.sort().join(' '),
         `${input_cells.b} ${input_cells.k}`);
  expect('Gnumeric, the validation of B and K', [...rules].join('; '),
         'GNM_VALIDATION_STYLE_STOP GNM_VALIDATION_TYPE_AS_INT GNM_VALIDATION_OP_BETWEEN ' +
         '-2147483648 2147483647');
}

// LibreOffice printing "Cicli" (the PDF's text): the comparison alone, on
// as many pages as `cycles` take, each headed, the last cycle on the last.
function check_printing(pdf, cycles) {
  const text = run('pdftotext', ['-layout', pdf, '-']);
  const cicli = text.split('\f').filter((page) => /Che cosa ha stampato il programma/.test(page));
  const where = 'LibreOffice Calc, Cicli printed';
  expect(`${where}, on more than one page`, String(cicli.length > 1), cycles.length > 40);
  expect(`${where}, headed on each page`, String(cicli.filter((page) =>
    /Ciclo +B +K/.test(page)).length), cicli.length);
  expect(`${where}, without the steps`,
         String(cicli.some((page) => /parte alta|prima chiamata|incrociati/.test(page))), false);
  const { number, b, k } = cycles.at(-1);
  expect(`${where}, the last cycle last`, String(new RegExp(`\\s${number} +${b} +${k}\\s`)
    .test(cicli.at(-1))), true);
}

// Where the grid of page `page` of `pdf` is, at 100 dots an inch, in
// pixels: its first and last rows dark across a third of the page, and its
// first and last columns dark down nearly all of the grid between them.
// The page goes, in grey, to `file`.pgm.
function grid_box(pdf, page, file) {
  run('pdftoppm', ['-gray', '-singlefile', '-r', '100', '-f', page, '-l', page, pdf, file]
    .map(String));
  const bytes = readFileSync(`${file}.pgm`);
  const header = bytes.subarray(0, 64).toString('latin1').match(/^P5\s+(\d+)\s+(\d+)\s+\d+\s/);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const dark = (x, y) => bytes[header[0].length + y * width + x] < 128;
  const count = (n, is_dark) => Array.from({ length: n }, (_, i) => i).filter(is_dark).length;
  const rows = Array.from({ length: height }, (_, y) => y)
    .filter((y) => count(width, (x) => dark(x, y)) > width / 3);
  const [top, bottom] = [rows[0], rows.at(-1)];
  const columns = Array.from({ length: width }, (_, x) => x)
    .filter((x) => count(bottom - top + 1, (i) => dark(x, top + i)) > 0.9 * (bottom - top));
  return { left: columns[0], top, right: columns.at(-1), bottom };
}

mkdirSync(work, { recursive: true });
make_profile();

// The files: made here (the battery in "Cicli", 1 and 4 in "Confronto";
// each other pair in "Confronto" and as a cycle of its own), or the one
// given, whose B and K openpyxl reads; and each with wrong values cached.
let files;
if (given === undefined) {
  const pairs = battery();
  const results = program_results(pairs);
  const cycles = pairs.map(([b, k], i) => ({ number: i + 1, b, k, results: results[i] }));
  const comparisons = [[1, 4], [3, 5], [2147483647, 2147483647], [-2147483648, -1]];
  const comparison_results = program_results(comparisons);
  files = comparisons.map((pair, i) => ({
    name: `confronto-${i + 1}`, pair, results: comparison_results[i],
    cycles: i === 0 ? cycles : [{ number: 10 ** i, b: pair[0], k: pair[1],
                                  results: comparison_results[i] }],
  }));
  for (const file of files) {
    writeFileSync(join(work, `${file.name}.xlsx`),
                  await make_workbook({ b: file.pair[0], k: file.pair[1], cycles: file.cycles,
                                        date }));
  }
} else {
  copyFileSync(given, join(work, 'given.xlsx'));
  const out = join(work, 'given-read');
  readers.openpyxl(join(work, 'given.xlsx'), out);
  const sheet = (name) => csv_rows(readFileSync(join(out, `${name}.csv`), 'utf8'));
  const pair = [4, 5].map((row) => Number(sheet('Confronto')[row - 1][1]));
  const rows = sheet('Cicli').slice(2).map((row) => row.slice(0, 3).map(Number));
  const all = program_results([pair, ...rows.map(([, b, k]) => [b, k])]);
  files = [{ name: 'given', pair, results: all[0],
             cycles: rows.map(([number, b, k], i) => ({ number, b, k, results: all[i + 1] })) }];
}
for (const file of files) {
  writeFileSync(join(work, `${file.name}-cached-wrong.xlsx`),
                with_cached_values(readFileSync(join(work, `${file.name}.xlsx`)), '-7'));
}

const versions = {
  'LibreOffice Calc': soffice(['--version']).trim(),
  Gnumeric: run('ssconvert', ['--version']).split('\n')[0].trim(),
  HyperFormula: hyperformula_version,
  openpyxl: run('/usr/bin/python3', ['-c', 'import openpyxl; print(openpyxl.__version__)']).trim(),
};
for (const [reader, read] of Object.entries(readers)) {
  const failed_before = failed;
  let files_read = 0;
  for (const file of files) {
    for (const variant of recalculating.includes(reader) ? ['', '-cached-wrong'] : ['']) {
      const name = `${file.name}${variant}`;
      const out = join(work, `${reader.replace(/ .*/, '')}-${name}`);
      mkdirSync(out, { recursive: true });
      const sheet_rows = read(join(work, `${name}.xlsx`), out);
      for (const [title, expected] of Object.entries(expected_sheets(file))) {
        const rows = sheet_rows(title);
        compare(`${reader}, ${name}.xlsx, ${title}`, rows, expected);
        if (title === 'Cicli')
          expect(`${reader}, ${name}.xlsx, the rows of Cicli`, String(rows.length),
                 file.cycles.length + 2);
      }
      ++files_read;
    }
  }
  const files_said = `${files_read} file${files_read === 1 ? '' : 's'}`;
  const how = recalculating.includes(reader)
    ? `recalculated ${files_said}, wrong values cached in half of them`
    : reader === 'HyperFormula' ? `computed the formulas of ${files_said}, cell by cell`
      : `read the values cached in ${files_said}`;
  console.log(`${reader} (${versions[reader]}): ${how}, ${failed - failed_before} values differ`);
}

// openpyxl finds -7 in every formula of the files that cache it.
run('/usr/bin/python3', ['-W', 'error', join(here, 'validate.py'), '--cached=-7',
                         ...files.map((file) => join(work, `${file.name}-cached-wrong.xlsx`))],
    { stdio: 'inherit' });
check_input(join(work, `${files[0].name}.xlsx`));

// Printed by LibreOffice (a PDF): "Cicli" of the first file.
const printout = join(work, 'printed');
mkdirSync(printout, { recursive: true });
soffice(['--convert-to', 'pdf', '--outdir', printout, join(work, `${files[0].name}.xlsx`)]);
check_printing(join(printout, `${files[0].name}.pdf`), files[0].cycles);

if (given === undefined) {
  // Pictures of the sheets as LibreOffice prints them, for the README:
  // "Confronto" with 1 and 4, "Cicli" with a few cycles, wrap-arounds among
  // them; PDF, then PNG (poppler's pdftoppm), cut to the sheets.
  const session = [[1, 4], [2, 4], [3, 5], [1073741824, 3], [-2147483648, -1],
                   [2147483647, 2147483647]];
  const session_results = program_results(session);
  const pictures = join(work, 'pictures');
  mkdirSync(pictures, { recursive: true });
  writeFileSync(join(pictures, 'raddoppio.xlsx'), await make_workbook({
    b: 1, k: 4, date,
    cycles: session.map(([b, k], i) => ({ number: i + 1, b, k, results: session_results[i] })),
  }));
  soffice(['--convert-to', 'pdf', '--outdir', pictures, join(pictures, 'raddoppio.xlsx')]);
  // The pages: "Confronto", "Ciclo 6", then "Cicli"; at 100 dots an inch,
  // each picture from the corner of the grid to its end, found on the page
  // (a sheet fitted to its page is printed smaller as its rows grow).
  const pdf = join(pictures, 'raddoppio.pdf');
  for (const [page, name] of [[1, 'confronto'], [3, 'cicli']]) {
    const { left, top, right, bottom } = grid_box(pdf, page, join(pictures, `page-${page}`));
    run('pdftoppm', ['-png', '-singlefile', '-r', '100', '-f', page, '-l', page, '-x', left - 2,
                     '-y', top - 2, '-W', right - left + 5, '-H', bottom - top + 5, pdf,
                     join(pictures, `workbook-${name}`)].map(String));
  }
  console.log(`pictures of the sheets: ${pictures}/workbook-confronto.png, workbook-cicli.png`);
}

const cycles_checked = files.reduce((sum, file) => sum + file.cycles.length, 0);
console.log(`cases: ${cycles_checked} cycles in Cicli, ${files.length} ` +
            `pair${files.length === 1 ? '' : 's'} in Confronto ` +
            `(${files.map((file) => file.pair.join(' ')).join(', ')})`);
console.log(`${checked} values compared, ${failed} differ`);
process.exit(failed === 0 ? 0 : 1);
