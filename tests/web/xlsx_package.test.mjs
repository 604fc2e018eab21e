// The spreadsheet package (src/web/xlsx_package.mjs) on a book of its
// own, shaped as a class's summary would be (a heading row, a row of text
// and numbers per student, a second sheet), read back by the tests' reader
// (support/workbook_read.mjs): the cells as given, shared formulas as each
// cell shows them, the named styles as they look, the layout and the
// printing, the properties, and what it refuses. workbook.test.mjs tests
// the workbook the page saves, on top of it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { cell_styles, make_xlsx } from '../../src/web/xlsx_package.mjs';
import { read_workbook } from './support/workbook_read.mjs';

const date = new Date(Date.UTC(2027, 2, 4, 9, 30, 0));

// A class's summary: a sheet with a heading row and a row per student (a
// name, two counts and a share, the share a formula shared down its
// column), a total; a second sheet with a row per prediction.
function summary() {
  const students = [['Anna & Bea', 4, 3], [' Luca "il <primo>" ', 2, 0], ['Zoë\u0007', 0, 0]];
  const share = (cycles, right) => (cycles === 0 ? 0 : right / cycles);
  const rows = students.map(([name, cycles, right], i) => [
    { text: name }, { number: cycles }, { number: right, style: 'input' },
    { ...(i === 0 ? { formula: 'IF(B3=0,0,C3/B3)' } : {}), value: share(cycles, right),
      shared: 'D3:D5', style: 'plain' },
    { ...(i === 0 ? { formula: 'IF(D3>=0.5,"bene","da rivedere")' } : {}),
      value: share(cycles, right) >= 0.5 ? 'bene' : 'da rivedere', shared: 'E3:E5' },
  ]);
  return {
    title: 'Classe 3ªA: riepilogo & previsioni',
    date,
    sheets: [
      {
        name: 'Classe 3\'A',
        rows: [
          [{ text: 'Riepilogo della classe', style: 'title', points: 21 }],
          [{ text: 'Studente', style: 'text_heading', lines: 2 },
           { text: 'Cicli', style: 'number_heading', lines: 2 },
           { text: 'Previsioni giuste', style: 'number_heading', lines: 2 },
           { text: 'Quota', style: 'number_heading' }, { text: 'Esito', style: 'text_heading' }],
          ...rows,
          null,
          [{ text: 'Totale', style: 'heading' }, { formula: 'B3+B4+B5', value: 6 },
           { formula: 'C3+C4+C5', value: 3 }],
        ],
        widths: [30, 10, 12, 8, 16],
        merged: ['A1:E1'],
        frozen: { columns: 1, rows: 2 },
        validations: [{ range: 'C3:C5', type: 'decimal', min: 0, max: 10.5,
                        error: { title: 'Numero "strano"', text: 'Da 0 a 10,5 & non oltre' } }],
        print: { fit: 'width', area: 'A1:E7', titles: [2, 2], headings: false,
                 orientation: 'portrait' },
      },
      {
        name: 'Previsioni',
        rows: [
          [{ text: 'Studente', style: 'indented_heading' }, { text: 'Ciclo', style: 'heading' },
           { text: 'Previsto', style: 'heading' }, { text: 'Nota', style: 'heading' }],
          [{ text: 'Anna & Bea' }, { number: 1 }, { number: -2147483648 },
           { text: 'prima riga\nseconda riga', style: 'wrapped', lines: 2 }],
          [{ text: 'Zoë', style: 'indented' }, { number: 2 }, { number: 14 }],
        ],
        widths: [20, 8, 14, 30],
      },
    ],
  };
}

describe('the spreadsheet package', () => {
  it('writes the cells as given: text in shared strings, each once, numbers as numbers, ' +
     'formulas with their values, each in its style', async () => {
    const book = read_workbook(await make_xlsx(summary()));
    assert.deepEqual(book.sheets.map((sheet) => sheet.name), ['Classe 3\'A', 'Previsioni']);
    const cells = (name) => Object.fromEntries(Object.entries(book.sheet(name).cells)
      .map(([ref, { type, value, formula, style }]) =>
        [ref, [type, value, ...(formula === undefined ? [] : [formula]), cell_styles[style]]]));
    assert.deepEqual(cells('Classe 3\'A'), {
      A1: ['s', 'Riepilogo della classe', 'title'],
      A2: ['s', 'Studente', 'text_heading'], B2: ['s', 'Cicli', 'number_heading'],
      C2: ['s', 'Previsioni giuste', 'number_heading'], D2: ['s', 'Quota', 'number_heading'],
      E2: ['s', 'Esito', 'text_heading'],
      A3: ['s', 'Anna & Bea', 'plain'], B3: ['n', 4, 'number'], C3: ['n', 3, 'input'],
      D3: ['n', 0.75, 'IF(B3=0,0,C3/B3)', 'plain'],
      E3: ['str', 'bene', 'IF(D3>=0.5,"bene","da rivedere")', 'plain'],
      // Spaces kept at either end; a control character XML cannot hold
      // written as U+FFFD, the file still well-formed.
      A4: ['s', ' Luca "il <primo>" ', 'plain'], B4: ['n', 2, 'number'], C4: ['n', 0, 'input'],
      D4: ['n', 0, 'IF(B4=0,0,C4/B4)', 'plain'],
      E4: ['str', 'da rivedere', 'IF(D4>=0.5,"bene","da rivedere")', 'plain'],
      A5: ['s', 'Zoë\ufffd', 'plain'], B5: ['n', 0, 'number'], C5: ['n', 0, 'input'],
      D5: ['n', 0, 'IF(B5=0,0,C5/B5)', 'plain'],
      E5: ['str', 'da rivedere', 'IF(D5>=0.5,"bene","da rivedere")', 'plain'],
      A7: ['s', 'Totale', 'heading'], B7: ['n', 6, 'B3+B4+B5', 'number'],
      C7: ['n', 3, 'C3+C4+C5', 'number'],
    });
    assert.deepEqual(cells('Previsioni'), {
      A1: ['s', 'Studente', 'indented_heading'], B1: ['s', 'Ciclo', 'heading'],
      C1: ['s', 'Previsto', 'heading'], D1: ['s', 'Nota', 'heading'],
      A2: ['s', 'Anna & Bea', 'plain'], B2: ['n', 1, 'number'], C2: ['n', -2147483648, 'number'],
      D2: ['s', 'prima riga\nseconda riga', 'wrapped'],
      A3: ['s', 'Zoë', 'indented'], B3: ['n', 2, 'number'], C3: ['n', 14, 'number'],
    });
    assert.equal(new Set(book.strings).size, book.strings.length, 'a text twice among the strings');
    const uses = book.sheets.flatMap((sheet) => Object.values(sheet.cells))
      .filter((cell) => cell.type === 's').length;
    assert.match(book.texts['xl/sharedStrings.xml'],
                 new RegExp(`<sst [^>]*count="${uses}" uniqueCount="${book.strings.length}"`));
    assert.equal(book.strings.length, uses - 2, 'Studente and Anna & Bea, once each');
    assert.match(book.texts['xl/sharedStrings.xml'],
                 /<si><t xml:space="preserve"> Luca "il &lt;primo&gt;" <\/t><\/si>/);
    // The rows as high as their cells ask.
    const heights = [...book.sheets[0].xml.matchAll(/<row r="([0-9]+)"( ht="[0-9.]+")?/g)]
      .map(([, row, height]) => `${row}${height ?? ''}`);
    assert.deepEqual(heights, ['1 ht="21"', '2 ht="30"', '3', '4', '5', '7']);
  });

  it('writes each shared formula once, and each cell of its range reads it as if copied ' +
     'there', async () => {
    const book = read_workbook(await make_xlsx(summary()));
    const sheet = book.sheet('Classe 3\'A');
    // Written once, in the range's first cell; the other cells name it.
    assert.equal(sheet.xml.match(/IF\(B3=0,0,C3\/B3\)/g).length, 1);
    assert.equal(sheet.xml.match(/<f t="shared" si="[0-9]+"\/>/g).length, 4);
    // Each range its own index: the reader expands each cell from its own
    // formula (the first test reads the cells of both columns).
    const masters = [...sheet.xml.matchAll(/<f t="shared" ref="([^"]*)" si="([0-9]+)">/g)]
      .map(([, range, index]) => [range, index]);
    assert.deepEqual(masters.map(([range]) => range), ['D3:D5', 'E3:E5']);
    assert.notEqual(masters[0][1], masters[1][1], 'two ranges, one index');
    assert.deepEqual(['D5', 'E5'].map((ref) => sheet.cells[ref].formula),
                     ['IF(B5=0,0,C5/B5)', 'IF(D5>=0.5,"bene","da rivedere")']);
  });

  it('gives each named style its look, and a cell without one its kind\'s', async () => {
    const book = read_workbook(await make_xlsx(summary()));
    const plain = { bold: false, size: 11, fill: null, format: 0, wrap: false, indent: 0,
                    horizontal: 'general', vertical: 'bottom' };
    const bold = { ...plain, bold: true };
    const looks = {
      plain,
      number: { ...plain, format: 1 },
      input: { ...plain, format: 1, fill: 'FFFFF2A8' },
      heading: bold,
      title: { ...bold, size: 14 },
      indented: { ...plain, horizontal: 'left', indent: 1 },
      wrapped: { ...plain, wrap: true, vertical: 'top' },
      text_heading: { ...bold, horizontal: 'left', indent: 1, wrap: true },
      number_heading: { ...bold, horizontal: 'right', wrap: true },
      indented_heading: { ...bold, horizontal: 'left', indent: 1 },
    };
    assert.deepEqual(Object.fromEntries(cell_styles.map((name, i) => [name, book.styles[i]])),
                     looks);
    assert.equal(book.styles.length, cell_styles.length);
    const { cells } = read_workbook(await make_xlsx({ date, sheets: [{
      name: 'Kinds', widths: [10, 10, 10, 10],
      rows: [[{ text: 'a' }, { number: 1.5 }, { formula: '1+1', value: 2 },
              { formula: '"a"&"b"', value: 'ab' }]],
    }] })).sheets[0];
    assert.deepEqual(['A1', 'B1', 'C1', 'D1'].map((ref) => cell_styles[cells[ref].style]),
                     ['plain', 'number', 'number', 'plain']);
    assert.equal(cells.B1.value, 1.5, 'a number written as it is, whatever its format shows');
  });

  it('lays out each sheet: widths, merged cells, frozen pane, validation, printing', async () => {
    const book = read_workbook(await make_xlsx(summary()));
    const [classe, previsioni] = book.sheets;
    assert.deepEqual([classe.widths, classe.merged, classe.frozen],
                     [[30, 10, 12, 8, 16], ['A1:E1'], { columns: 1, rows: 2 }]);
    assert.match(classe.xml, /<dimension ref="A1:E7"\/>/);
    assert.match(classe.xml, /<pane [^>]*topLeftCell="B3"/);
    assert.deepEqual([previsioni.merged, previsioni.frozen], [[], null]);
    // A decimal number from 0 to 10.5, refused otherwise with the error,
    // nothing said as a cell is chosen.
    const [rule] = classe.validations;
    assert.deepEqual(
      ['type', 'operator', 'sqref', 'formula1', 'formula2', 'errorStyle', 'showErrorMessage',
       'showInputMessage', 'errorTitle', 'error', 'prompt'].map((name) => rule[name]),
      ['decimal', 'between', 'C3:C5', '0', '10.5', 'stop', '1', '0', 'Numero "strano"',
       'Da 0 a 10,5 & non oltre', undefined]);
    assert.equal(classe.validations.length, 1);
    assert.deepEqual(previsioni.validations, []);
    // The first: portrait, as wide as a page and as many pages down, its
    // area and its heading row on each page, no names of rows and
    // columns; the other, by default: landscape, on one page, with them.
    const setup = ({ setup: s }) => [s.orientation, s.fitToWidth, s.fitToHeight, s.gridLines,
                                     s.headings];
    assert.deepEqual(setup(classe), ['portrait', '1', '0', '1', undefined]);
    assert.deepEqual(setup(previsioni), ['landscape', '1', '1', '1', '1']);
    assert.deepEqual(book.names, [
      { name: '_xlnm.Print_Area', sheet: 'Classe 3\'A', text: '\'Classe 3\'\'A\'!$A$1:$E$7' },
      { name: '_xlnm.Print_Titles', sheet: 'Classe 3\'A', text: '\'Classe 3\'\'A\'!$2:$2' },
    ]);
    assert.match(classe.xml, /<sheetView tabSelected="1" /, 'the first sheet shown');
    assert.doesNotMatch(previsioni.xml, /tabSelected/);
  });

  it('dates and titles the document, and gives the same bytes for the same book', async () => {
    const bytes = await make_xlsx(summary());
    const book = read_workbook(bytes);
    assert.equal(book.title, 'Classe 3ªA: riepilogo & previsioni');
    assert.match(book.texts['docProps/core.xml'], /<dc:title>[^<]* &amp; previsioni<\/dc:title>/);
    for (const name of ['created', 'modified']) {
      assert.match(book.texts['docProps/core.xml'],
                   new RegExp(`<dcterms:${name} xsi:type="dcterms:W3CDTF">2027-03-04T09:30:00Z<`));
    }
    assert.match(book.texts['xl/workbook.xml'], /<calcPr fullCalcOnLoad="1"\/>/);
    assert.deepEqual(await make_xlsx(summary()), bytes);
    const stored = await make_xlsx({ ...summary(), stored: true });
    assert.deepEqual(read_workbook(stored).texts, book.texts, 'stored, the same parts');
    assert.ok(stored.length > bytes.length, 'deflated, smaller');
  });

  it('refuses, naming it, what a spreadsheet would not open', async () => {
    const with_sheet = (change) => {
      const book = summary();
      change(book.sheets[1]);
      return book;
    };
    const cases = [
      [{ date, sheets: [] }, /without a sheet/],
      [with_sheet((s) => { s.name = ''; }), /"" cannot name a sheet/],
      [with_sheet((s) => { s.name = 'x'.repeat(32); }), /cannot name a sheet/],
      [with_sheet((s) => { s.name = 'Previsioni [1]'; }), /cannot name a sheet/],
      [with_sheet((s) => { s.name = 'a/b'; }), /cannot name a sheet/],
      [with_sheet((s) => { s.name = '\'Previsioni'; }), /cannot name a sheet/],
      [with_sheet((s) => { s.name = 'CLASSE 3\'a'; }), /two sheets named "CLASSE 3'a"/],
      [with_sheet((s) => { s.rows[1][0].style = 'bold'; }), /no cell style named "bold"/],
      [with_sheet((s) => { s.rows[1][1] = { number: NaN }; }), /B2 holds NaN, not a finite/],
      [with_sheet((s) => { s.rows[2][1] = { formula: '1/0', value: Infinity }; }),
       /B3 holds Infinity/],
      [with_sheet((s) => { s.rows[2][2] = {}; }), /C3 is neither a text, a number nor a formula/],
      [with_sheet((s) => {
        s.validations = [{ range: 'A2', type: 'list', min: 0, max: 1 }];
      }), /a validation of type "list"/],
      [with_sheet((s) => { s.print = { fit: 'height' }; }), /printing fit to "height"/],
    ];
    for (const [book, message] of cases)
      await assert.rejects(make_xlsx(book), message, String(message));
  });
});
