// The workbook: the program's computation done by a spreadsheet, cell by
// cell, as an Office Open XML workbook (.xlsx) that Excel, LibreOffice
// Calc, Gnumeric, Google Sheets and Numbers open. Pure: plain data in, the
// file's bytes out; the page saves it, tools/workbook.mjs writes it for a
// release.
//
// "Confronto" takes B and K in two cells and computes both instructions
// twice: as the program does, a row for each step, each row a formula that
// reads the rows before it (a cell has no address to pass: each call of c
// is a new cell that reads the one before, as the second call reads the B
// that the first doubled); and as a formula without side effect gives them,
// 2·B·K both. "Cicli" holds the cycles of a run, the results the program
// printed beside those the workbook's formulas compute.
//
// The formulas give the program's 32-bit results, wrapped around modulo
// 2^32, for every B and K: a spreadsheet's numbers are doubles, whole
// numbers exact up to 2^53, and the products reach 2^62, so a product is
// taken in halves of 16 bits (see product_mod) and reduced with INT, never
// MOD, which Excel refuses once the quotient passes 2^27. Nothing is a
// macro, a link or a reference out of the workbook, and no formula carries
// a value computed in advance: the spreadsheet computes each one as the
// file opens (fullCalcOnLoad).

import { zip_store } from './zip_store.mjs';

const two16 = 65536;
const two31 = 2147483648;
const two32 = 4294967296;

// `x` in parentheses, unless it is a cell or a number.
function grouped(x) {
  return /^-?[A-Z]*[0-9]+$/.test(x) ? x : `(${x})`;
}

// The formula of `x` modulo 2^16, from 0 to 65535; `x` whole, |x| < 2^35.
function low16(x) {
  return `${grouped(x)}-${two16}*INT(${grouped(x)}/${two16})`;
}

// The formula of `x` (whole, |x| < 2^35) as a 32-bit integer: congruent
// to it modulo 2^32, from -2^31 to 2^31 - 1. Dividing by a power of two is
// exact, and so is INT of the quotient.
export function int32(x) {
  return `${grouped(x)}-${two32}*INT((${grouped(x)}+${two31})/${two32})`;
}

// The formula of `x` divided by 2^16 and rounded down.
function high16(x) {
  return `INT(${grouped(x)}/${two16})`;
}

// A formula congruent to a · b modulo 2^32, a and b whole, |a| <= 2^33 and
// |b| <= 2^32. With a = ah · 2^16 + al and b = bh · 2^16 + bl (the low
// parts from 0 to 2^16 - 1), a · b is ah · bh · 2^32, which counts for
// nothing, plus (ah · bl + al · bh) · 2^16, of which only the sum modulo
// 2^16 counts, plus al · bl. Every intermediate stays below 2^35: exact in
// doubles, and far enough from the result that Excel, which takes the
// difference of two numbers that agree in nearly all their bits for zero,
// never does so here.
export function product_mod(a, b) {
  const [ah, al, bh, bl] = [high16(a), `(${low16(a)})`, high16(b), `(${low16(b)})`];
  return `(${low16(`${ah}*${bl}+${al}*${bh}`)})*${two16}+${al}*${bl}`;
}

// The cycle's formulas, from the cells of B and K: the two instructions as
// the program computes them, in 32-bit arithmetic, and as a formula without
// side effect would (2·B·K both).
//  - Istruzione 1, c(&B) * K: c gives 2·B.
//  - Istruzione 2, c(&B) + (K - 1) * c(&B): the first call gives 2·B and
//    leaves it in B; the second doubles that and gives 4·B.
//  - Without side effect, every call gives 2·B: 2·B + (K - 1) · 2·B.
export function cycle_formulas(b, k) {
  return {
    first: int32(product_mod(`2*${b}`, k)),
    second: int32(`2*${b}+${product_mod(`4*${b}`, `${k}-1`)}`),
    no_side_effect: int32(`2*${b}+${product_mod(`2*${b}`, `${k}-1`)}`),
  };
}

// The text of a formula or a cell's text, for XML.
function escaped(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// The styles (xl/styles.xml): 0 plain, 1 bold (headings), 2 a whole number
// in a yellow cell (to type into), 3 a whole number, 4 text set in from the
// left (apart from the number before it), 5 a paragraph (text wrapped).
const style = Object.freeze({ plain: 0, heading: 1, input: 2, number: 3, aside: 4,
                              paragraph: 5 });

// A cell: { text }, { number } or { formula }, with a style.
const cell_xml = {
  text: (ref, { text, style: s = style.plain }) =>
    `<c r="${ref}" s="${s}" t="inlineStr"><is><t xml:space="preserve">${escaped(text)}</t>` +
    '</is></c>',
  number: (ref, { number, style: s = style.number }) =>
    `<c r="${ref}" s="${s}"><v>${number}</v></c>`,
  formula: (ref, { formula, style: s = style.number, shared }) =>
    `<c r="${ref}" s="${s}">${formula_xml(formula, shared)}</c>`,
};

// A formula's element. A formula `shared` down a column, { index, range },
// is written once, in its first cell, with the range it fills; the cells
// below name it by its index, and each reads its own row, as if the first
// were copied down, so that a row costs a few bytes, not a few hundred.
function formula_xml(formula, shared) {
  if (shared === undefined)
    return `<f>${escaped(formula)}</f>`;
  if (formula === undefined)
    return `<f t="shared" si="${shared.index}"/>`;
  return `<f t="shared" ref="${shared.range}" si="${shared.index}">${escaped(formula)}</f>`;
}

const column_letters = 'ABCDEFGHI';

// A row's XML: `cells` in columns A, B, ..., null for an empty cell; as
// high as the most `lines` a cell asks for.
function row_xml(number, cells) {
  const lines = Math.max(1, ...cells.map((cell) => cell?.lines ?? 1));
  const height = lines > 1 ? ` ht="${15 * lines}" customHeight="1"` : '';
  const xml = cells.map((cell, i) => {
    if (cell === null)
      return '';
    const ref = `${column_letters[i]}${number}`;
    const kind = Object.keys(cell_xml).find((key) => key in cell);
    return cell_xml[kind](ref, cell);
  });
  return `<row r="${number}"${height}>${xml.join('')}</row>`;
}

const namespaces = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const declaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

// Printed, a sheet shows its grid and the names of its rows and columns,
// by which its formulas read each other, on pages as wide as the sheet.
const printed = '<printOptions gridLines="1" headings="1"/>' +
  '<pageMargins left="0.5" right="0.5" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>' +
  '<pageSetup paperSize="9" orientation="landscape" fitToWidth="1" fitToHeight="0"/>';

// A worksheet: `rows`, each an array of cells (see row_xml) or null for an
// empty row; `widths`, of the columns in characters; `frozen`, whether the
// first row stays in view; `extra`, XML that comes after the data.
function sheet_xml({ rows, widths, selected = false, frozen = false, extra = '' }) {
  const pane = frozen ? '<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>'
    : '';
  const cols = widths.map((width, i) =>
    `<col min="${i + 1}" max="${i + 1}" width="${width}" customWidth="1"/>`).join('');
  const data = rows.map((cells, i) => (cells === null ? '' : row_xml(i + 1, cells))).join('');
  // A paragraph spans the row, in one cell merged from its columns.
  const spans = rows.flatMap((cells, i) => (cells?.[0]?.style === style.paragraph
    ? [`<mergeCell ref="A${i + 1}:${column_letters[widths.length - 1]}${i + 1}"/>`] : []));
  const merged = spans.length === 0 ? ''
    : `<mergeCells count="${spans.length}">${spans.join('')}</mergeCells>`;
  return `${declaration}<worksheet ${namespaces}><sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>` +
    `<sheetViews><sheetView ${selected ? 'tabSelected="1" ' : ''}workbookViewId="0">${pane}` +
    '</sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/>' +
    `<cols>${cols}</cols><sheetData>${data}</sheetData>${merged}${extra}${printed}</worksheet>`;
}

const text = (t) => ({ text: t });
const aside = (t) => ({ text: t, style: style.aside });
const paragraph = (t, lines) => ({ text: t, style: style.paragraph, lines });
const heading = (t) => ({ text: t, style: style.heading });
const formula = (f) => ({ formula: f });

// Where "Confronto" keeps B and K.
export const input_cells = Object.freeze({ b: 'B4', k: 'B5' });

// The rows of the sheet "Confronto", for B = `b` and K = `k`: each value in
// column B, each formula reading the rows above it.
function comparison_rows(b, k) {
  const { b: B, k: K } = input_cells;
  const minus = '\u2212';
  return [
    [heading('Il programma e il foglio di calcolo: due istruzioni che sulla carta coincidono')],
    [text('Scrivere B e K nelle celle gialle: numeri interi da \u22122147483648 a 2147483647.')],
    null,
    [heading('B'), { number: b, style: style.input }],
    [heading('K'), { number: k, style: style.input }],
    null,
    [heading('Come fa il programma: un passo per riga'), heading('Valore'),
     heading('Che cosa succede')],
    [text('B = number1'), formula(B), aside('B prende il valore inserito')],
    [text('c(&B)'), formula(int32('2*B8')), aside('legge B, vi scrive il doppio e lo restituisce')],
    [text('Istruzione 1 = c(&B) \u00d7 K'), formula(int32(product_mod('B9', K))),
     aside('il valore restituito da c, moltiplicato per K')],
    [text('B = number1'), formula(B), aside('B riprende il valore inserito')],
    [text('c(&B), prima chiamata'), formula(int32('2*B11')),
     aside('legge B, vi scrive il doppio e lo restituisce')],
    [text('c(&B), seconda chiamata'), formula(int32('2*B12')),
     aside('legge il B che la prima chiamata ha raddoppiato: 4\u00b7B')],
    [text(`Istruzione 2 = c(&B) + (K ${minus} 1) \u00d7 c(&B)`),
     formula(int32(`B12+${product_mod('B13', `${K}-1`)}`)),
     aside(`la prima chiamata pi\u00f9 (K ${minus} 1) volte la seconda`)],
    null,
    [heading('Con una formula senza effetto collaterale'), heading('Valore'),
     heading('Che cosa succede')],
    [text('Istruzione 1 = 2\u00b7B \u00d7 K'), formula(cycle_formulas(B, K).first),
     aside('ogni chiamata di c d\u00e0 2\u00b7B e lascia B com\u2019\u00e8')],
    [text(`Istruzione 2 = 2\u00b7B + (K ${minus} 1) \u00d7 2\u00b7B`),
     formula(cycle_formulas(B, K).no_side_effect),
     aside('cio\u00e8 2\u00b7B\u00b7K, come la prima')],
    null,
    [heading('Risultati'), heading('Programma'), heading('Senza effetto collaterale'),
     heading('Uguali')],
    [text('Istruzione 1'), formula('B10'), formula('B17'),
     { formula: 'IF(B21=C21,"s\u00ec","no")', style: style.plain }],
    [text('Istruzione 2'), formula('B14'), formula('B18'),
     { formula: 'IF(B22=C22,"s\u00ec","no")', style: style.plain }],
    null,
    [paragraph('Perch\u00e9 l\u2019istruzione 2 \u00e8 diversa: in un foglio di calcolo una cella ' +
          'non ha un indirizzo da passare a c, e una formula non cambia altre celle. ' +
          'Nel programma la seconda chiamata di c ' +
          'legge il B gi\u00e0 raddoppiato dalla prima e d\u00e0 4\u00b7B, non 2\u00b7B: ' +
          `l\u2019istruzione 2 vale B\u00b7(4K ${minus} 2), la formula 2\u00b7B\u00b7K.`, 3)],
    [paragraph('Coincidono solo se K vale 1 o B vale 0, finch\u00e9 i valori restano negli ' +
          'interi a 32 bit: oltre, come nel programma, si riducono modulo 2^32 ' +
          '(2147483647 + 1 d\u00e0 \u22122147483648).', 2)],
  ];
}

// The cells of "Confronto" that take B and K: whole numbers of 32 bits.
const input_validation = '<dataValidations count="1"><dataValidation type="whole" ' +
  'allowBlank="1" showErrorMessage="1" errorTitle="Numero non valido" ' +
  'error="Un numero intero da \u22122147483648 a 2147483647." sqref="B4:B5"><formula1>' +
  '-2147483648</formula1><formula2>2147483647</formula2></dataValidation></dataValidations>';

const cycle_headings = ['Ciclo', 'B', 'K', 'Istruzione 1 (programma)',
                        'Istruzione 2 (programma)', 'Istruzione 1 (foglio)',
                        'Istruzione 2 (foglio)', 'Senza effetto collaterale',
                        'Programma e foglio concordano'];

// The sheet "Cicli": a heading row, then a row for each cycle.
// The formulas of row 2 of "Cicli", in columns F to I, shared down them.
function cycle_rows(cycles) {
  const f = cycle_formulas('B2', 'C2');
  const first = [f.first, f.second, f.no_side_effect, 'IF(AND(D2=F2,E2=G2),"s\u00ec","no")'];
  const last = cycles.length + 1;
  return [cycle_headings.map(heading), ...cycles.map(({ number, b, k, results }, i) =>
    [{ number }, { number: b }, { number: k }, { number: results[0] }, { number: results[1] },
     ...first.map((text, index) => ({
       formula: i === 0 ? text : undefined,
       shared: { index, range: `${'FGHI'[index]}2:${'FGHI'[index]}${last}` },
       style: index === 3 ? style.plain : style.number,
     }))])];
}

// `<name attributes>content</name>`. The styles' element is written through
// it, since its closing tag as such would look to the page, which holds
// this script inline, like the end of a style element.
function element(name, attributes, content) {
  return `<${name} ${attributes}>${content}</${name}>`;
}

const styles_xml = declaration + element('styleSheet', namespaces.split(' ')[0],
  '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>' +
  '<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>' +
  '<fills count="3"><fill><patternFill patternType="none"/></fill>' +
  '<fill><patternFill patternType="gray125"/></fill>' +
  '<fill><patternFill patternType="solid"><fgColor rgb="FFFFF2A8"/><bgColor indexed="64"/>' +
  '</patternFill></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  '<cellXfs count="6"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
  '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>' +
  '<xf numFmtId="1" fontId="0" fillId="2" borderId="0" xfId="0" applyNumberFormat="1" ' +
  'applyFill="1"/>' +
  '<xf numFmtId="1" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>' +
  '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1">' +
  '<alignment horizontal="left" indent="1"/></xf>' +
  '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1">' +
  '<alignment vertical="top" wrapText="1"/></xf>' +
  '</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/>' +
  '</cellStyles>');

const content_types = `${declaration}<Types ` +
  'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
  '<Default Extension="rels" ' +
  'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  '<Override PartName="/xl/workbook.xml" ' +
  'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
  [1, 2].map((n) => `<Override PartName="/xl/worksheets/sheet${n}.xml" ` +
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>')
    .join('') +
  '<Override PartName="/xl/styles.xml" ' +
  'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
  '<Override PartName="/docProps/core.xml" ' +
  'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>';

// Relationships: [id, type (after .../relationships/), target].
function relationships(list) {
  const items = list.map(([id, type, target]) => {
    const base = type === 'metadata/core-properties'
      ? 'http://schemas.openxmlformats.org/package/2006/relationships/'
      : 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
    return `<Relationship Id="${id}" Type="${base}${type}" Target="${target}"/>`;
  });
  return `${declaration}<Relationships ` +
    `xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${items.join('')}` +
    '</Relationships>';
}

const workbook_xml = `${declaration}<workbook ${namespaces}><bookViews>` +
  '<workbookView activeTab="0"/></bookViews><sheets>' +
  '<sheet name="Confronto" sheetId="1" r:id="rId1"/><sheet name="Cicli" sheetId="2" r:id="rId2"/>' +
  '</sheets><calcPr fullCalcOnLoad="1"/></workbook>';

// The document's properties: its title, and `date` as the day it was made
// and last changed.
function core_xml(date) {
  const when = date.toISOString().replace(/\.\d+Z$/, 'Z');
  const dated = (name) => `<dcterms:${name} xsi:type="dcterms:W3CDTF">${when}</dcterms:${name}>`;
  return `${declaration}<cp:coreProperties ` +
    'xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ' +
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" ' +
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    '<dc:title>raddoppio: il programma e il foglio di calcolo</dc:title>' +
    `${dated('created')}${dated('modified')}</cp:coreProperties>`;
}

// The workbook's bytes: "Confronto" with `b` and `k`; "Cicli" with
// `cycles`, each { number, b, k, results: [first, second] } as the program
// printed them; dated `date` (the ZIP's times in its local time).
export function make_workbook({ b = 1, k = 4, cycles = [], date }) {
  const encoder = new TextEncoder();
  const files = [
    ['[Content_Types].xml', content_types],
    ['_rels/.rels', relationships([['rId1', 'officeDocument', 'xl/workbook.xml'],
                                   ['rId2', 'metadata/core-properties', 'docProps/core.xml']])],
    ['docProps/core.xml', core_xml(date)],
    ['xl/workbook.xml', workbook_xml],
    ['xl/_rels/workbook.xml.rels', relationships([['rId1', 'worksheet', 'worksheets/sheet1.xml'],
                                                  ['rId2', 'worksheet', 'worksheets/sheet2.xml'],
                                                  ['rId3', 'styles', 'styles.xml']])],
    ['xl/styles.xml', styles_xml],
    ['xl/worksheets/sheet1.xml', sheet_xml({ rows: comparison_rows(b, k), widths: [44, 14, 44, 8],
                                             selected: true, extra: input_validation })],
    ['xl/worksheets/sheet2.xml', sheet_xml({ rows: cycle_rows(cycles),
                                             widths: [7, 13, 13, 24, 24, 24, 24, 26, 30],
                                             frozen: true })],
  ];
  return zip_store(files.map(([name, xml]) => ({ name, data: encoder.encode(xml) })), date);
}
