// The workbook's writer (src/web/workbook.mjs, zip_store.mjs) in Node: the
// archive read back by a reader of its own with zlib's CRC-32; the same
// data and date give the same bytes; the cells hold what they are given;
// and the formulas, evaluated here in doubles as a spreadsheet computes
// them, give the program's 32-bit results with every intermediate exact.
// tools/check-workbook has real spreadsheets compute them.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { cycle_formulas, input_cells, make_workbook } from '../../src/web/workbook.mjs';
import { dos_time } from '../../src/web/zip_store.mjs';
import { read_zip, zip_texts } from './support/zip_read.mjs';

const date = new Date(2026, 11, 15, 13, 45, 31); // local time
const cycles = [
  { number: 1, b: 1, k: 4, results: [8, 14] },
  { number: 2, b: 1073741824, k: 3, results: [-2147483648, -2147483648] },
  { number: 3, b: -2147483648, k: -2147483648, results: [0, 0] },
];

// The cells of a worksheet's XML, by reference: { number } for a value,
// { formula, shared } (`shared` the attributes of a shared formula, as
// text) or { text }.
function cells(xml) {
  const found = {};
  for (const [, ref, body] of xml.matchAll(/<c r="([A-Z]+[0-9]+)"[^>]*>(.*?)<\/c>/g)) {
    const value = body.match(/^<v>(.*)<\/v>$/);
    const formula = body.match(/^<f( [^>]*)?(?:\/>|>(.*)<\/f>)$/);
    const text = body.match(/<t[^>]*>(.*)<\/t>/);
    found[ref] = value ? { number: Number(value[1]) }
      : formula ? { formula: formula[2], shared: formula[1]?.trim() } : { text: text?.[1] };
  }
  return found;
}

// A formula of + - * /, parentheses, numbers, cells given in `values` and
// INT, evaluated in doubles as a spreadsheet does. Any other function
// fails. Every sum, difference and product must be a whole number below
// 2^35, else the test fails with the formula: exact in doubles (below
// 2^53), and never a difference of two numbers so close, for their size,
// that Excel would take it for zero.
function evaluate(formula, values) {
  const tokens = formula.match(/[0-9]+|[A-Z]+[0-9]+|[A-Z]+|[-+*/(),]/g);
  assert.equal(tokens.join(''), formula.replace(/\s/g, ''), `untokenized text in ${formula}`);
  let at = 0;
  const exact = (x, what) => {
    assert.ok(Number.isSafeInteger(x) && Math.abs(x) < 2 ** 35,
              `${what} gives ${x}, not a whole number below 2^35, in ${formula}`);
    return x;
  };
  const take = (expected) => {
    assert.equal(tokens[at], expected, `${formula} at token ${at}`);
    ++at;
  };
  function primary() {
    const token = tokens[at++];
    if (token === '(') {
      const value = sum();
      take(')');
      return value;
    }
    if (token === '-')
      return -primary();
    if (/^[0-9]+$/.test(token))
      return Number(token);
    if (token in values)
      return values[token];
    assert.equal(token, 'INT', `a function other than INT in ${formula}`);
    take('(');
    const value = Math.floor(sum());
    take(')');
    return value;
  }
  function product() {
    let value = primary();
    while (tokens[at] === '*' || tokens[at] === '/') {
      const op = tokens[at++];
      const right = primary();
      value = op === '*' ? exact(value * right, 'a product') : value / right;
    }
    return value;
  }
  function sum() {
    let value = product();
    while (tokens[at] === '+' || tokens[at] === '-') {
      const op = tokens[at++];
      const right = product();
      value = exact(op === '+' ? value + right : value - right, 'a sum');
    }
    return value;
  }
  const value = sum();
  assert.equal(at, tokens.length, `${formula} does not end at token ${at}`);
  return value;
}

// What the program computes, in 32-bit arithmetic.
function program(b, k) {
  const first = Math.imul(2 * b | 0, k);
  const r1 = 2 * b | 0;
  const r2 = 2 * r1 | 0;
  return { first, second: (r1 + Math.imul(k - 1 | 0, r2)) | 0, no_side_effect: first };
}

describe('the workbook', () => {
  it('is a ZIP of stored parts, each with its CRC-32 and the local time given', () => {
    const entries = read_zip(make_workbook({ b: 3, k: 5, cycles, date }));
    assert.deepEqual(entries.map((e) => e.name), [
      '[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'xl/workbook.xml',
      'xl/_rels/workbook.xml.rels', 'xl/styles.xml', 'xl/worksheets/sheet1.xml',
      'xl/worksheets/sheet2.xml']);
    for (const entry of entries) {
      assert.equal(entry.method, 0, entry.name);
      // 2026-12-15 13:45:30, to the even second below.
      assert.deepEqual([entry.day, entry.time],
                       [(46 << 9) | (12 << 5) | 15, (13 << 11) | (45 << 5) | 15], entry.name);
    }
    assert.deepEqual(dos_time(new Date(1970, 0, 1)), { time: 0, day: (1 << 5) | 1 },
                     'a date before 1980, which DOS times cannot hold');
  });

  it('gives the same bytes for the same data and date, and dates its properties', () => {
    const one = make_workbook({ b: 3, k: 5, cycles, date });
    assert.deepEqual(make_workbook({ b: 3, k: 5, cycles, date }), one);
    const later = new Date(date.getTime() + 86_400_000);
    const texts = zip_texts(make_workbook({ b: 3, k: 5, cycles, date: later }));
    const iso = later.toISOString().replace(/\.\d+Z$/, 'Z');
    assert.match(texts['docProps/core.xml'],
                 new RegExp(`<dcterms:created xsi:type="dcterms:W3CDTF">${iso}</dcterms:created>`));
    for (const [name, text] of Object.entries(zip_texts(one))) {
      if (name !== 'docProps/core.xml')
        assert.equal(texts[name], text, `${name} depends on the date`);
    }
  });

  it('holds B and K to type into, and a row of numbers and formulas per cycle', () => {
    const texts = zip_texts(make_workbook({ b: -7, k: 2147483647, cycles, date }));
    assert.match(texts['xl/workbook.xml'],
                 /<sheet name="Confronto" sheetId="1" r:id="rId1"\/><sheet name="Cicli"/);
    assert.match(texts['xl/workbook.xml'], /<calcPr fullCalcOnLoad="1"\/>/);
    const comparison = cells(texts['xl/worksheets/sheet1.xml']);
    assert.deepEqual(comparison[input_cells.b], { number: -7 });
    assert.deepEqual(comparison[input_cells.k], { number: 2147483647 });
    assert.equal(comparison.A10.text, 'Istruzione 1 = c(&amp;B) × K', 'text escaped for XML');

    const table = cells(texts['xl/worksheets/sheet2.xml']);
    assert.equal(table.H1.text, 'Senza effetto collaterale');
    const own = cycle_formulas('B2', 'C2');
    const first = [own.first, own.second, own.no_side_effect, 'IF(AND(D2=F2,E2=G2),"sì","no")'];
    cycles.forEach(({ number, b, k, results }, i) => {
      const row = i + 2;
      assert.deepEqual(['A', 'B', 'C', 'D', 'E'].map((column) => table[`${column}${row}`]),
                       [number, b, k, ...results].map((n) => ({ number: n })), `row ${row}`);
      // Row 2's formulas, shared down to the last row, each reading its own.
      assert.deepEqual(['F', 'G', 'H', 'I'].map((column) => table[`${column}${row}`]),
                       first.map((formula, si) => (row === 2 ? {
                         formula,
                         shared: `t="shared" ref="${'FGHI'[si]}2:${'FGHI'[si]}4" si="${si}"`,
                       } : { formula: undefined, shared: `t="shared" si="${si}"` })), `row ${row}`);
    });
    assert.equal(table.A5, undefined, 'a row past the cycles');
  });

  it('has only the heading row in "Cicli" without cycles', () => {
    const texts = zip_texts(make_workbook({ b: 1, k: 4, cycles: [], date }));
    const table = cells(texts['xl/worksheets/sheet2.xml']);
    assert.deepEqual(Object.keys(table).filter((ref) => !ref.endsWith('1')), []);
    assert.equal(Object.keys(table).length, 9);
  });

  it('computes with its formulas what the program prints, exactly, over the whole range', () => {
    const extremes = [-2147483648, -2147483647, -1073741824, -65537, -65536, -65535, -2, -1, 0,
                      1, 2, 3, 4, 46341, 65535, 65536, 65537, 1073741824, 2147483646,
                      2147483647];
    const pairs = extremes.flatMap((b) => extremes.map((k) => [b, k]));
    let seed = 1;
    const draw = () => {
      seed = (Math.imul(seed, 1103515245) + 12345) | 0;
      return seed ^ (seed << 13);
    };
    for (let i = 0; i < 20_000; ++i)
      pairs.push([draw() | 0, draw() | 0]);
    const formulas = cycle_formulas('B2', 'C2');
    for (const [b, k] of pairs) {
      const expected = program(b, k);
      for (const which of ['first', 'second', 'no_side_effect']) {
        assert.equal(evaluate(formulas[which], { B2: b, C2: k }), expected[which],
                     `${which} for B ${b}, K ${k}`);
      }
    }
  });
});
