// The workbook's writer (src/web/workbook.mjs, on xlsx_package.mjs and
// zip_store.mjs) in Node: the archive read back by a reader of its own with
// zlib; the same data and date give the same bytes; the text is in shared
// strings; every formula, evaluated here in doubles as a spreadsheet
// computes it, gives the value cached with it and the program's 32-bit
// result, with every intermediate exact, in formulas a student can read;
// the comparison, the cells to type into, the columns' widths and the
// printing. tools/check-workbook has real spreadsheets compute it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { case_layout, cycle_columns, input_cells, make_workbook }
  from '../../src/web/workbook.mjs';
import { dos_time } from '../../src/web/zip_store.mjs';
import { position, read_workbook } from './support/workbook_read.mjs';
import { read_zip, zip_texts } from './support/zip_read.mjs';

const date = new Date(2026, 11, 15, 13, 45, 31); // local time

// What the program computes, in 32-bit arithmetic: its two results, and
// the formula's 2·B·K.
function program(b, k) {
  const r1 = 2 * b | 0;
  const r2 = 2 * r1 | 0;
  return { first: Math.imul(r1, k), second: (r1 + Math.imul(k - 1 | 0, r2)) | 0,
           twice_b_k: Math.imul(r1, k) };
}

// Cycles as the page gives them, numbered from `from`, with the results the
// program prints.
function cycles_of(pairs, from = 1) {
  return pairs.map(([b, k], i) => {
    const { first, second } = program(b, k);
    return { number: from + i, b, k, results: [first, second] };
  });
}

const session = cycles_of([[1, 4], [1073741824, 3], [-2147483648, -1]]);

// A formula of + - * / ^, comparisons, parentheses, numbers, texts in
// quotes, references and INT, ABS, IF and AND, parsed once; any other
// function fails. evaluate(formula, rows, value) computes it in doubles as
// a spreadsheet does, its references `rows` further down, `value(column,
// row)` giving a cell's. Every sum, difference and product must be a whole
// number below 2^35, else the test fails with the formula: exact in doubles
// (below 2^53), and never a difference of two numbers so close, for their
// size, that Excel would take it for zero. INT must never be taken of a
// negative number: Excel, LibreOffice and Gnumeric round it down,
// HyperFormula toward zero (INT(-2.5) is -3 in the first, -2 in the last).
const parsed = new Map();
function parse(formula) {
  if (parsed.has(formula))
    return parsed.get(formula);
  const tokens = formula.match(/"[^"]*"|[0-9]+|[A-Z]+[0-9]+|[A-Z]+|<>|<=|>=|[-+*/^(),=<>]/g);
  assert.equal(tokens.join(''), formula, `untokenized text in ${formula}`);
  let at = 0;
  const take = (expected) => {
    assert.equal(tokens[at], expected, `${formula} at token ${at}`);
    ++at;
  };
  function primary() {
    const token = tokens[at++];
    if (token === '(') {
      const node = comparison();
      take(')');
      return node;
    }
    if (token === '-')
      return { op: 'neg', x: primary() };
    if (/^[0-9]+$/.test(token))
      return { number: Number(token) };
    if (token.startsWith('"'))
      return { text: token.slice(1, -1) };
    if (/^[A-Z]+[0-9]+$/.test(token))
      return { ref: position(token) };
    assert.ok(['INT', 'ABS', 'IF', 'AND'].includes(token), `the function ${token} in ${formula}`);
    take('(');
    const args = [comparison()];
    while (tokens[at] === ',') {
      ++at;
      args.push(comparison());
    }
    take(')');
    return { call: token, args };
  }
  const binary = (next, ops) => () => {
    let node = next();
    while (ops.includes(tokens[at]))
      node = { op: tokens[at++], l: node, r: next() };
    return node;
  };
  const power = binary(primary, ['^']);
  const product = binary(power, ['*', '/']);
  const sum = binary(product, ['+', '-']);
  const comparison = binary(sum, ['=', '<>', '<', '>', '<=', '>=']);
  const tree = comparison();
  assert.equal(at, tokens.length, `${formula} does not end at token ${at}`);
  parsed.set(formula, tree);
  return tree;
}

function evaluate(formula, rows, value) {
  const exact = (x, what) => {
    assert.ok(Number.isSafeInteger(x) && Math.abs(x) < 2 ** 35,
              `${what} gives ${x}, not a whole number below 2^35, in ${formula}`);
    return x;
  };
  const compute = (node) => {
    if ('number' in node || 'text' in node)
      return node.number ?? node.text;
    if ('ref' in node)
      return value(node.ref[0], node.ref[1] + rows);
    if ('call' in node) {
      const args = node.args;
      if (node.call === 'INT') {
        const x = compute(args[0]);
        assert.ok(x >= 0, `INT of ${x}, which engines round differently, in ${formula}`);
        return Math.floor(x);
      }
      if (node.call === 'ABS')
        return Math.abs(compute(args[0]));
      if (node.call === 'AND')
        return args.every((arg) => compute(arg) === true);
      return compute(args[0]) === true ? compute(args[1]) : compute(args[2]);
    }
    if (node.op === 'neg')
      return -compute(node.x);
    const [l, r] = [compute(node.l), compute(node.r)];
    switch (node.op) {
    case '+': return exact(l + r, 'a sum');
    case '-': return exact(l - r, 'a difference');
    case '*': return exact(l * r, 'a product');
    case '/': return l / r;
    case '^': // of 2, or of -2 (Excel's -2^31: the minus binds first), exact
      assert.ok(Math.abs(l) === 2 && Number.isInteger(r) && r >= 0 && r <= 32,
                `${l}^${r} in ${formula}`);
      return l ** r;
    case '=': return l === r;
    case '<>': return l !== r;
    case '<': return l < r;
    case '>': return l > r;
    case '<=': return l <= r;
    default: return l >= r;
    }
  };
  return compute(parse(formula));
}

// The value of every cell of `sheet`, its formulas evaluated (see
// evaluate), by reference. A shared formula is parsed once, as written in
// its first cell, and moved down for each row.
function evaluated(sheet) {
  const values = {};
  const by_position = {};
  for (const [ref, cell] of Object.entries(sheet.cells))
    by_position[position(ref).join(',')] = [ref, cell];
  const value = (column, row) => {
    const [ref, cell] = by_position[`${column},${row}`] ?? [];
    if (cell === undefined)
      return 0; // an empty cell, as a number
    if (!(ref in values)) {
      values[ref] = cell.formula === undefined ? cell.value
        : cell.master === undefined ? evaluate(cell.formula, 0, value)
          : evaluate(cell.master.text, row - cell.master.row, value);
    }
    return values[ref];
  };
  for (const ref of Object.keys(sheet.cells))
    value(...position(ref));
  return values;
}

describe('the workbook', () => {
  it('is a ZIP whose parts are deflated where that makes them smaller, each with its CRC-32 ' +
     'and the local time given', async () => {
    const names = ['[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'xl/workbook.xml',
                   'xl/_rels/workbook.xml.rels', 'xl/styles.xml', 'xl/sharedStrings.xml',
                   'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml',
                   'xl/worksheets/sheet3.xml'];
    const deflated = read_zip(await make_workbook({ cycles: session, date }));
    const stored = read_zip(await make_workbook({ cycles: session, date, stored: true }));
    assert.deepEqual(deflated.map((e) => e.name), names);
    assert.deepEqual(stored.map((e) => e.name), names);
    for (const [i, entry] of deflated.entries()) {
      assert.equal(entry.method, 8, `${entry.name} deflated`);
      assert.equal(stored[i].method, 0, `${entry.name} stored`);
      assert.deepEqual(entry.data, stored[i].data, `${entry.name}, deflated and inflated`);
      // 2026-12-15 13:45:30, to the even second below.
      assert.deepEqual([entry.day, entry.time],
                       [(46 << 9) | (12 << 5) | 15, (13 << 11) | (45 << 5) | 15], entry.name);
    }
    assert.deepEqual(dos_time(new Date(1970, 0, 1)), { time: 0, day: (1 << 5) | 1 },
                     'a date before 1980, which DOS times cannot hold');
  });

  it('gives the same bytes for the same data and date, and dates its properties', async () => {
    const one = await make_workbook({ b: 3, k: 5, cycles: session, date });
    assert.deepEqual(await make_workbook({ b: 3, k: 5, cycles: session, date }), one);
    const later = new Date(date.getTime() + 86_400_000);
    const texts = zip_texts(await make_workbook({ b: 3, k: 5, cycles: session, date: later }));
    const iso = later.toISOString().replace(/\.\d+Z$/, 'Z');
    assert.match(texts['docProps/core.xml'],
                 new RegExp(`<dcterms:created xsi:type="dcterms:W3CDTF">${iso}</dcterms:created>`));
    for (const [name, text] of Object.entries(zip_texts(one))) {
      if (name !== 'docProps/core.xml')
        assert.equal(texts[name], text, `${name} depends on the date`);
    }
  });

  it('holds its text in shared strings, none inline, each once', async () => {
    const book = read_workbook(await make_workbook({ cycles: session, date }));
    const sst = book.texts['xl/sharedStrings.xml'];
    let uses = 0;
    for (const sheet of book.sheets) {
      assert.doesNotMatch(sheet.xml, /inlineStr|<is>/, `${sheet.name} has inline strings`);
      for (const [ref, cell] of Object.entries(sheet.cells)) {
        assert.ok(['n', 's', 'str'].includes(cell.type),
                  `${sheet.name}!${ref} of type ${cell.type}`);
        assert.ok(cell.type !== 'str' || cell.formula !== undefined,
                  `${sheet.name}!${ref}: a text of its own, not a formula's`);
        if (cell.type === 's') {
          ++uses;
          assert.equal(typeof cell.value, 'string', `${sheet.name}!${ref} names no shared string`);
        }
      }
    }
    assert.equal(new Set(book.strings).size, book.strings.length, 'a string twice');
    assert.match(sst, new RegExp(`<sst [^>]*count="${uses}" uniqueCount="${book.strings.length}"`));
    assert.equal(book.sheet('Confronto').cells.A14.value, 'Istruzione 1 = c(&B) × K');
    assert.match(sst, /<t>Istruzione 1 = c\(&amp;B\) × K<\/t>/, 'text escaped for XML');
  });

  it('speaks to the student as the page does, as "tu": no "voi" in a text, a formula or a ' +
     'message', async () => {
    const book = read_workbook(await make_workbook({ cycles: session, date }));
    for (const t of [...book.strings, ...book.sheets.map((sheet) => sheet.xml)])
      assert.doesNotMatch(t, /\b(scrivete|provate|inserite|guardate|cambiate|usate|leggete)\b/i);
  });

  it('compares, for 1 and 4, 8 and 8 for the spreadsheet with 8 and 14 for the program, on ' +
     'each sheet, and names the last cycle\'s sheet after its number', async () => {
    const cycles = cycles_of([[5, 2], [3, 5], [1, 4]], 41);
    const book = read_workbook(await make_workbook({ cycles, date }));
    assert.deepEqual(book.sheets.map((s) => s.name), ['Confronto', 'Ciclo 43', 'Cicli']);
    assert.match(book.texts['xl/workbook.xml'], /<calcPr fullCalcOnLoad="1"\/>/);
    const yes = 'sì';
    const no = 'no: la seconda chiamata di c trova B già raddoppiato';
    // Program, sheet and verdict, for Istruzione 1 then 2, as each sheet
    // shows them (cached, and evaluated).
    const table = (sheet, cells) => {
      const values = evaluated(sheet);
      const shown = cells.map((ref) => sheet.cells[ref].value);
      assert.deepEqual(cells.map((ref) => values[ref]), shown, `${sheet.name}, evaluated`);
      return shown;
    };
    for (const name of ['Confronto', 'Ciclo 43']) {
      const row = case_layout(name !== 'Confronto');
      const cells = [row.result_1, row.result_2].flatMap((n) => [`B${n}`, `C${n}`, `D${n}`]);
      assert.deepEqual(table(book.sheet(name), cells), [8, 8, yes, 14, 8, no], name);
      assert.equal(book.sheet(name).cells[`B${row.b}`].value, 1);
      assert.equal(book.sheet(name).cells[`B${row.k}`].value, 4);
    }
    const { printed_1, twice_b_k_1, printed_2, twice_b_k_2, verdict } = cycle_columns;
    assert.deepEqual(table(book.sheet('Cicli'),
                           [printed_1, twice_b_k_1, printed_2, twice_b_k_2, verdict]
      .map((column) => `${column}5`)), [8, 8, 14, 8, no]);
    const intro = book.sheet('Confronto').cells.A2.value;
    assert.match(intro, /^Il foglio parte da B = 1 e K = 4, i valori suggeriti dalle domande/);
    assert.match(intro, /Per provarne altri, scrivi nelle celle gialle/);
    assert.match(intro, /L’ultimo ciclo dell’esecuzione è nel foglio «Ciclo 43»/);
    assert.match(book.sheet('Ciclo 43').cells.A2.value, /«Istruzione 1: 8» e «Istruzione 2: 14»/);
  });

  it('has "Confronto" with 1 and 4 and only the headings in "Cicli" without cycles', async () => {
    const book = read_workbook(await make_workbook({ date }));
    assert.deepEqual(book.sheets.map((s) => s.name), ['Confronto', 'Cicli']);
    assert.deepEqual([input_cells.b, input_cells.k]
      .map((ref) => book.sheet('Confronto').cells[ref].value), [1, 4]);
    assert.doesNotMatch(book.sheet('Confronto').cells.A2.value, /Ciclo/);
    assert.deepEqual(Object.keys(book.sheet('Cicli').cells)
      .filter((ref) => position(ref)[1] > 2), []);
  });

  it('takes only whole numbers of 32 bits in the cells to type into, and says so', async () => {
    const book = read_workbook(await make_workbook({ cycles: session, date }));
    const rules = [...book.sheet('Confronto').xml
      .matchAll(/<dataValidation ([^>]*)>(.*?)<\/dataValidation>/g)];
    assert.equal(rules.length, 1);
    const [, tag, body] = rules[0];
    for (const attribute of ['type="whole"', 'operator="between"', 'errorStyle="stop"',
                             'showErrorMessage="1"', 'showInputMessage="1"',
                             `sqref="${input_cells.b}:${input_cells.k}"`])
      assert.ok(tag.includes(attribute), `no ${attribute} in ${tag}`);
    assert.match(tag, / error="Scrivi un numero intero da −2147483648 a 2147483647/);
    assert.match(tag, / prompt="Un numero intero da −2147483648 a 2147483647/);
    assert.equal(body, '<formula1>-2147483648</formula1><formula2>2147483647</formula2>');
    for (const name of ['Ciclo 3', 'Cicli'])
      assert.doesNotMatch(book.sheet(name).xml, /dataValidation/, name);
  });

  it('caches in every formula the value it computes, exactly, and the program\'s results, over ' +
     'the whole range', async () => {
    const extremes = [-2147483648, -2147483647, -1073741824, -65537, -65536, -65535, -2, -1, 0,
                      1, 2, 3, 4, 46341, 65535, 65536, 65537, 1073741824, 2147483646,
                      2147483647];
    const pairs = extremes.flatMap((b) => extremes.map((k) => [b, k]));
    let seed = 1;
    const draw = () => {
      seed = (Math.imul(seed, 1103515245) + 12345) | 0;
      return seed ^ (seed << 13);
    };
    for (let i = 0; i < 5_000; ++i)
      pairs.push([draw() | 0, draw() | 0]);
    const cycles = cycles_of(pairs);
    const [b, k] = pairs[pairs.length - 1];
    const book = read_workbook(await make_workbook({ b, k, cycles, date }));
    let formulas = 0;
    for (const sheet of book.sheets) {
      const values = evaluated(sheet);
      for (const [ref, cell] of Object.entries(sheet.cells)) {
        if (cell.formula === undefined)
          continue;
        ++formulas;
        assert.notEqual(cell.value, undefined, `${sheet.name}!${ref} caches no value`);
        assert.equal(values[ref], cell.value, `${sheet.name}!${ref}: ${cell.formula}`);
      }
    }
    assert.ok(formulas > 18 * pairs.length, `${formulas} formulas`);
    // What the formulas give, against the program.
    const table = book.sheet('Cicli').cells;
    const at = (key, row) => table[`${cycle_columns[key]}${row}`].value;
    cycles.forEach(({ b: cb, k: ck, results }, i) => {
      const row = i + 3;
      const { twice_b_k } = program(cb, ck);
      const where = `Cicli row ${row}, B ${cb}, K ${ck}`;
      assert.deepEqual(['b', 'k', 'printed_1', 'printed_2', 'twice_b_k_1', 'twice_b_k_2', 'first',
                        'second', 'same'].map((key) => at(key, row)),
                       [cb, ck, ...results, twice_b_k, twice_b_k, ...results, 'sì'], where);
      assert.equal(at('verdict', row), results[1] === twice_b_k ? 'sì'
        : 'no: la seconda chiamata di c trova B già raddoppiato', where);
    });
    for (const name of ['Confronto', `Ciclo ${cycles.length}`]) {
      const cells = book.sheet(name).cells;
      const row = case_layout(name !== 'Confronto');
      const { first, second, twice_b_k } = program(b, k);
      assert.deepEqual(['first', 'second', 'twice_b_k'].map((key) => cells[`B${row[key]}`].value),
                       [first, second, twice_b_k], name);
    }
  });

  it('writes no formula longer than 120 characters, as a spreadsheet shows it, with 1,000 ' +
     'cycles', async () => {
    const pairs = Array.from({ length: 1000 }, (_, i) => [-2147483648 + i, 2147483647 - i]);
    const book = read_workbook(await make_workbook({ cycles: cycles_of(pairs), date }));
    const longest = book.sheets.flatMap((sheet) => Object.entries(sheet.cells)
      .filter(([, cell]) => cell.formula !== undefined)
      .map(([ref, cell]) => ({ where: `${sheet.name}!${ref}`, formula: cell.formula })))
      .reduce((a, b) => (b.formula.length > a.formula.length ? b : a));
    assert.ok(longest.formula.length <= 120,
              `${longest.where}, ${longest.formula.length} characters: ${longest.formula}`);
  });

  it('gives each column the width of what it shows, the widest numbers included', async () => {
    const low = -2147483648;
    const book = read_workbook(await make_workbook({
      b: low, k: low, cycles: cycles_of([[low, low], [low, 2147483647], [-1, -1], [1, 4]], 1e6),
      date,
    }));
    // Text wrapped, or spanning its row, takes no width of its own; other
    // text runs on over the empty cells beside it, as a spreadsheet shows it.
    for (const sheet of book.sheets) {
      const spanning = new Set(sheet.merged.map((range) => range.split(':')[0]));
      const taken = new Set(Object.keys(sheet.cells).map((ref) => position(ref).join()));
      for (const [ref, cell] of Object.entries(sheet.cells)) {
        const { wrap, indent } = book.styles[cell.style];
        if (wrap || spanning.has(ref))
          continue;
        const [column, row] = position(ref);
        let width = sheet.widths[column];
        for (let next = column + 1; typeof cell.value === 'string' &&
             next < sheet.widths.length && !taken.has(`${next},${row}`); ++next)
          width += sheet.widths[next];
        const length = String(cell.value).length + 2 * indent;
        assert.ok(length + 1 <= width,
                  `${sheet.name}!${ref}: ${JSON.stringify(cell.value)} in ${width} characters`);
      }
    }
  });

  it('prints the comparison of "Cicli" on pages as wide as it, its headings on each, and ' +
     'each other sheet on one page', async () => {
    const book = read_workbook(await make_workbook({ cycles: session, date }));
    const setup = (sheet) => sheet.xml.match(/<pageSetup ([^>]*)\/>/)[1];
    for (const sheet of book.sheets) {
      assert.match(sheet.xml, /<sheetPr><pageSetUpPr fitToPage="1"\/><\/sheetPr>/, sheet.name);
      assert.match(setup(sheet), new RegExp(`fitToWidth="1" fitToHeight="${
        sheet.name === 'Cicli' ? 0 : 1}"`), sheet.name);
    }
    assert.deepEqual(book.names, [
      { name: '_xlnm.Print_Area', sheet: 'Cicli', text: 'Cicli!$A$1:$H$5' },
      { name: '_xlnm.Print_Titles', sheet: 'Cicli', text: 'Cicli!$1:$2' },
    ]);
    assert.equal(cycle_columns.verdict, 'H', 'the comparison ends at its verdict');
  });
});
