// The workbook: the program's computation done by a spreadsheet, cell by
// cell, as an Office Open XML workbook (.xlsx) written as ECMA-376 lays it
// out, for Excel, LibreOffice Calc, Gnumeric, Google Sheets and Numbers.
// Pure: plain data in, the file's bytes out; the page saves it,
// tools/workbook.mjs writes it for a release.
//
// Its sheets:
//  - "Confronto": B and K in two yellow cells, from 1 and 4; what the
//    program gives, a row for each of its steps, each a formula that reads
//    the rows before it (a cell has no address to pass: each call of c is
//    a new cell that reads the one before, as the second call reads the B
//    that the first doubled); what the spreadsheet's own formula gives,
//    2·B·K for both instructions; and the two side by side.
//  - "Ciclo N", when the run has a cycle: the same for its last cycle, N,
//    beside the results the program printed.
//  - "Cicli": a row for each cycle: what the program printed and what the
//    formula 2·B·K gives, side by side, whether they agree and why not; then
//    the program's steps done again by the sheet, a column for each.
//
// The formulas give the program's 32-bit results, wrapped around modulo
// 2^32, for every B and K: a spreadsheet's numbers are doubles, whole
// numbers exact up to 2^53, and the products reach 2^62, so a product is
// taken in halves of 16 bits, a column (or a row's cells) for each step,
// and reduced with INT, never MOD, which Excel refuses once the quotient
// passes 2^27. Every intermediate is a whole number below 2^35, far enough
// from the results that Excel, which takes the difference of two numbers
// that agree in nearly all their bits for zero, never does so here. No
// formula is longer than about 120 characters.
//
// Every formula carries its value, computed here in the page's own 32-bit
// arithmetic, for readers that do not calculate (a preview, Excel's
// Protected View, LibreOffice as installed); the spreadsheet computes them
// again as it opens the file (fullCalcOnLoad). Text is in the shared
// strings. Nothing is a macro, a link or a reference out of the workbook.

import { zip_deflate, zip_store } from './zip_store.mjs';

// ---- The values, in the program's 32-bit arithmetic

const int32 = (x) => x | 0;

// `x` (whole) as a high part, INT(x / 2^16), and a low part, from 0 to
// 2^16 - 1.
function halves(x) {
  const high = Math.floor(x / 65536);
  return [high, x - 65536 * high];
}

// The steps of x × y modulo 2^32 as the formulas take them, x and y
// 32-bit integers: the halves of each, the sum of the crossed products
// modulo 2^16 (the product of the high halves is a multiple of 2^32), and
// the product itself, as the program computes it.
function product_values(x, y) {
  const [x_high, x_low] = halves(x);
  const [y_high, y_low] = halves(y);
  const crossed = halves(x_high * y_low + x_low * y_high)[1];
  return { x_high, x_low, y_high, y_low, crossed, product: Math.imul(x, y) };
}

// What the program computes in a cycle with B = `b` and K = `k`, step by
// step, and what the formula 2·B·K gives.
//  - Istruzione 1, c(&B) * K: c gives 2·B.
//  - Istruzione 2, c(&B) + (K - 1) * c(&B): the first call gives 2·B and
//    leaves it in B; K - 1 is taken; the second call doubles B again and
//    gives 4·B.
//  - The formula, without side effect: 2·B·K, both.
function cycle_values(b, k) {
  const r = int32(2 * b);
  const k_minus_1 = int32(k - 1);
  const r2 = int32(2 * r);
  const first = product_values(r, k);
  const times = product_values(k_minus_1, r2);
  return { b, k, r, first, k_minus_1, r2, times, second: int32(r + times.product),
           sheet: first.product };
}

// ---- The formulas, as text

// `x` (whole, |x| < 2^34, a sum of products) as a 32-bit integer:
// congruent to it modulo 2^32, from -2^31 to 2^31 - 1. Dividing by a
// power of two is exact, and so is INT of the quotient.
function int32_formula(x) {
  return `${x}-2^32*INT((${x}+2^31)/2^32)`;
}

// The formulas of the product of the cells `x` and `y` (32-bit integers),
// in cells of their own (`at`: x_high, x_low, y_high, y_low, crossed): the
// halves, the crossed products modulo 2^16, and the product modulo 2^32.
function product_formulas(x, y, at) {
  const crossed = `${at.x_high}*${at.y_low}+${at.x_low}*${at.y_high}`;
  return {
    x_high: `INT(${x}/2^16)`,
    x_low: `${x}-2^16*${at.x_high}`,
    y_high: `INT(${y}/2^16)`,
    y_low: `${y}-2^16*${at.y_high}`,
    crossed: `${crossed}-2^16*INT((${crossed})/2^16)`,
    product: int32_formula(`${at.crossed}*2^16+${at.x_low}*${at.y_low}`),
  };
}

const product_steps = ['x_high', 'x_low', 'y_high', 'y_low', 'crossed'];

// What "Uguali?" says of two results that differ: only the second
// instruction's can, through the side effect.
const differ = 'no: la seconda chiamata di c trova B già raddoppiato';
const agree_heading = 'Uguali? Se no, perché';

// ---- The cells and the sheets

// The styles (xl/styles.xml), by name, in the order of cellXfs.
const style = Object.freeze({
  plain: 0, heading: 1, input: 2, number: 3, aside: 4, paragraph: 5, column_heading: 6,
  number_heading: 7, title: 8, aside_heading: 9,
});

// A cell: { text }, { number } or { formula, value } (`value` its result,
// a number or a text), with a style and, for a formula copied down a
// column, `shared` (see formula_xml); `lines`, the lines of text its row
// must be high enough for, or `points`, its height; `spans`, whether it
// spans its row.
const text = (t) => ({ text: t });
const aside = (t) => ({ text: t, style: style.aside });
const heading = (t, lines = 1) => ({ text: t, style: style.heading, lines });
const number_heading = (t, lines = 1) => ({ text: t, style: style.number_heading, lines });
const aside_heading = (t) => ({ text: t, style: style.aside_heading });
const formula = (f, value, s = typeof value === 'string' ? style.plain : style.number) =>
  ({ formula: f, value, style: s });

// The text of a formula or a cell's text, for XML.
function escaped(t) {
  return t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// The name of column `n`, from 0: A, B, ..., Z, AA...
function column_name(n) {
  return (n >= 26 ? column_name(Math.floor(n / 26) - 1) : '') + String.fromCharCode(65 + n % 26);
}

// The shared strings: each text once, numbered in the order it first comes.
class shared_strings {
  constructor() {
    this.numbers = new Map();
    this.uses = 0;
  }

  number(t) {
    ++this.uses;
    if (!this.numbers.has(t))
      this.numbers.set(t, this.numbers.size);
    return this.numbers.get(t);
  }

  xml() {
    const items = [...this.numbers.keys()].map((t) => {
      const space = /^\s|\s$/.test(t) ? ' xml:space="preserve"' : '';
      return `<si><t${space}>${escaped(t)}</t></si>`;
    });
    return `${declaration}<sst ${namespaces.split(' ')[0]} count="${this.uses}" ` +
      `uniqueCount="${items.length}">${items.join('')}</sst>`;
  }
}

// A formula's element. A formula `shared` down a column, { index, range },
// is written once, in its first cell, with the range it fills; the cells
// below name it by its index, and each reads its own row, as if the first
// were copied down, so that a row costs a few bytes, not a few hundred.
function formula_xml({ formula: f, shared }) {
  if (shared === undefined)
    return `<f>${escaped(f)}</f>`;
  if (f === undefined)
    return `<f t="shared" si="${shared.index}"/>`;
  return `<f t="shared" ref="${shared.range}" si="${shared.index}">${escaped(f)}</f>`;
}

// A cell's XML: text by its number among the shared strings; a formula's
// value a number, or a text of its own (t="str").
function cell_xml(ref, cell, strings) {
  if ('text' in cell)
    return `<c r="${ref}" s="${cell.style ?? style.plain}" t="s"><v>${strings.number(cell.text)}` +
      '</v></c>';
  if ('number' in cell)
    return `<c r="${ref}" s="${cell.style ?? style.number}"><v>${cell.number}</v></c>`;
  const [kind, value] = typeof cell.value === 'string' ? [' t="str"', escaped(cell.value)]
    : ['', cell.value];
  return `<c r="${ref}" s="${cell.style}"${kind}>${formula_xml(cell)}<v>${value}</v></c>`;
}

// A row's XML: `cells` in columns A, B, ..., null for an empty cell; as
// high as the most `lines` a cell asks for, or the `points` of its title.
const column_names = Array.from({ length: 26 }, (_, i) => column_name(i));
function row_xml(number, cells, strings) {
  const points = Math.max(15, ...cells.map((cell) => cell?.points ?? 15 * (cell?.lines ?? 1)));
  const height = points > 15 ? ` ht="${points}" customHeight="1"` : '';
  const xml = cells.map((cell, i) => (cell === null ? ''
    : cell_xml(`${column_names[i] ?? column_name(i)}${number}`, cell, strings)));
  return `<row r="${number}"${height}>${xml.join('')}</row>`;
}

const namespaces = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const declaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

// Printed, a sheet shows its grid and the names of its rows and columns,
// by which its formulas read each other, on pages as wide as the sheet (or
// its print area): on one page, or, `pages_down`, as many as it takes.
function printed(pages_down) {
  return '<printOptions gridLines="1" headings="1"/>' +
    '<pageMargins left="0.4" right="0.4" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>' +
    '<pageSetup paperSize="9" orientation="landscape" fitToWidth="1" ' +
    `fitToHeight="${pages_down ? 0 : 1}"/>`;
}

// A worksheet: { name, rows, widths, merged, frozen, validations, print }:
// `rows`, each an array of cells (see row_xml) or null for an empty row;
// `widths`, of the columns in characters; `merged`, ranges of cells shown
// as one; `frozen`, the columns and rows that stay in view ([columns,
// rows]); `validations`, the XML of its data validation; `print`, the
// range printed, if not the whole sheet.
function sheet_xml(sheet, selected, strings) {
  const { rows, widths, merged = [], frozen = null, validations = '' } = sheet;
  const [columns, top] = frozen ?? [0, 0];
  const corner = `${column_name(columns)}${top + 1}`;
  const pane = frozen === null ? ''
    : `<pane xSplit="${columns}" ySplit="${top}" topLeftCell="${corner}" ` +
      `activePane="bottomRight" state="frozen"/><selection pane="bottomRight" ` +
      `activeCell="${corner}" sqref="${corner}"/>`;
  const cols = widths.map((width, i) =>
    `<col min="${i + 1}" max="${i + 1}" width="${width}" customWidth="1"/>`).join('');
  const data = rows.map((cells, i) => (cells === null ? '' : row_xml(i + 1, cells, strings)))
    .join('');
  const merges = merged.length === 0 ? ''
    : `<mergeCells count="${merged.length}">` +
      `${merged.map((range) => `<mergeCell ref="${range}"/>`).join('')}</mergeCells>`;
  return `${declaration}<worksheet ${namespaces}><sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>` +
    `<dimension ref="A1:${column_name(widths.length - 1)}${rows.length}"/>` +
    `<sheetViews><sheetView ${selected ? 'tabSelected="1" ' : ''}workbookViewId="0">${pane}` +
    '</sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/>' +
    `<cols>${cols}</cols><sheetData>${data}</sheetData>${merges}${validations}` +
    `${printed(sheet.print !== undefined)}` +
    '</worksheet>';
}

// `n` as the sheets' prose writes it, with a true minus sign.
const shown = (n) => String(n).replace('-', '\u2212');

const low_bound = '\u22122147483648';
const high_bound = '2147483647';

// A paragraph, spanning the sheet's width (`width` characters), in one cell
// merged from its columns, as high as its text needs.
function paragraph(t, width) {
  return { text: t, style: style.paragraph, lines: Math.ceil(t.length / width) + 1, spans: true };
}

// ---- "Confronto" and "Ciclo N"

// Where "Confronto" keeps B and K.
export const input_cells = Object.freeze({ b: 'B4', k: 'B5' });

// The rows of "Confronto" (and, with `printed`, "Ciclo N") by what they
// hold, null for an empty row.
function case_keys(printed) {
  return ['title', 'intro', null, 'b', 'k', null, 'results', 'result_1', 'result_2', null,
          'steps', 'set_1', 'r', 'first', 'set_2', 'r1', 'k_minus_1', 'r2', 'times', 'second',
          ...(printed ? ['same'] : []), null, 'formula', 'twice_b', 'sheet', null,
          'why', 'when', 'how'];
}

// The row of each of them, by its key.
export function case_layout(printed) {
  const rows = {};
  case_keys(printed).forEach((key, i) => {
    if (key !== null)
      rows[key] = i + 1;
  });
  return rows;
}

// The columns of "Confronto": the steps, their values, the formula's, what
// they do; then the steps of the products, on the rows that multiply.
const case_widths = [40, 16, 16, 56, 11, 11, 11, 11, 11];
export const case_product_columns = Object.freeze(
  Object.fromEntries(product_steps.map((step, i) => [step, column_name(4 + i)])));
const product_headings = ['1° fattore: parte alta', '1° fattore: parte bassa',
                          '2° fattore: parte alta', '2° fattore: parte bassa',
                          'incrociati: resto di 2^16'];

// The cells of a row that multiplies the cells `x` and `y`, in column B,
// whose steps take columns E to I of the row: [B, E..I] as cells, from
// `values` (see product_values).
function product_row(row, x, y, values) {
  const at = Object.fromEntries(product_steps.map((step) => [step,
    `${case_product_columns[step]}${row}`]));
  const f = product_formulas(x, y, at);
  return [formula(f.product, values.product),
          ...product_steps.map((step) => formula(f[step], values[step]))];
}

// A row that multiplies: its label, its note, and the cells of
// product_row.
function with_product(label, note, [product, ...steps]) {
  return [text(label), product, null, aside(note), ...steps];
}

// The sheet of one pair B, K: "Confronto" with `b` and `k` to type into,
// or, with `cycle` ({ number, b, k, results }), "Ciclo N" with the values
// the program read in it and the results it printed. `last`: the number of
// the run's last cycle, which "Confronto" names, or null.
function case_sheet({ b, k, cycle = null, last = null }) {
  const printed = cycle !== null;
  if (printed)
    ({ b, k } = cycle);
  const row = case_layout(printed);
  const at = (key) => `B${row[key]}`;
  const v = cycle_values(b, k);
  const width = case_widths.reduce((sum, w) => sum + w, 0);
  const [first_printed, second_printed] = printed ? cycle.results : [v.first.product, v.second];
  const minus = '\u2212';

  // The note beside B or K: what the cell holds; in "Confronto", a formula
  // that says instead when it holds no 32-bit integer (typed, the
  // validation refuses one; pasted, it does not).
  const input_note = (key, name) => {
    const note = `${name}, il valore letto per ${key.toUpperCase()}`;
    if (printed)
      return aside(note);
    const cell = at(key);
    return formula(`IF(AND(${cell}=INT(${cell}),${cell}>=-2^31,${cell}<2^31),"${note}",` +
                   '"non è un intero a 32 bit")', note, style.aside);
  };
  const verdict = (key, text_if_not) => formula(
    `IF(B${row[key]}=C${row[key]},"sì","${text_if_not}")`,
    (key === 'result_1' ? first_printed : second_printed) === v.sheet ? 'sì' : text_if_not,
    style.aside);
  const steps_heading = (t) => [heading(t), number_heading('Valore'), null,
                                aside_heading('Che cosa succede'),
                                ...product_headings.map((h) => number_heading(h, 3))];
  const intro = printed
    ? `Nel ciclo ${cycle.number} il programma ha letto B = ${shown(b)} e K = ${shown(k)} e ` +
      `ha stampato «Istruzione 1: ${first_printed}» e «Istruzione 2: ${second_printed}». ` +
      'Qui sotto il foglio rifà i suoi passi e calcola la propria formula, 2·B·K.'
    : `Il foglio parte da B = ${shown(b)} e K = ${shown(k)}` +
      (b === 1 && k === 4 ? ', i valori che suggeriscono le domande del programma' : '') +
      '. Per provarne altri, scrivete nelle celle gialle due numeri interi da ' +
      `${low_bound} a ${high_bound}.` +
      (last === null ? '' : ` L’ultimo ciclo dell’esecuzione è nel foglio «Ciclo ${last}», ` +
                            'tutti i cicli nel foglio «Cicli».');
  const input = (n) => (printed ? { number: n } : { number: n, style: style.input });

  const cells = {
    title: [{ text: printed
      ? `Ciclo ${cycle.number}, l’ultimo dell’esecuzione: il programma e il foglio di calcolo`
      : 'Il programma e il foglio di calcolo: due istruzioni che sulla carta coincidono',
              style: style.title, points: 21 }],
    intro: [paragraph(intro, width)],
    b: [heading('B'), input(b), null, input_note('b', 'number1')],
    k: [heading('K'), input(k), null, input_note('k', 'number2')],
    results: [heading('Il confronto'),
              number_heading(printed ? 'Il programma ha stampato' : 'Il programma', 2),
              number_heading('Il foglio: 2·B·K', 2), aside_heading(agree_heading)],
    result_1: [text('Istruzione 1'),
               printed ? { number: first_printed } : formula(at('first'), v.first.product),
               formula(at('sheet'), v.sheet), verdict('result_1', 'no')],
    result_2: [text('Istruzione 2'),
               printed ? { number: second_printed } : formula(at('second'), v.second),
               formula(at('sheet'), v.sheet), verdict('result_2', differ)],
    steps: steps_heading('Il programma, un passo per riga'),
    set_1: [text('B = number1'), formula(at('b'), b), null, aside('B prende il valore letto')],
    r: [text('c(&B)'), formula(int32_formula(`2*${at('set_1')}`), v.r), null,
        aside('legge B, vi scrive il doppio e lo restituisce')],
    first: with_product('Istruzione 1 = c(&B) × K',
                        'il valore di c per K (a destra, la moltiplicazione)',
                        product_row(row.first, at('r'), at('k'), v.first)),
    set_2: [text('B = number1'), formula(at('b'), b), null, aside('B riprende il valore letto')],
    r1: [text('c(&B), prima chiamata'), formula(int32_formula(`2*${at('set_2')}`), v.r), null,
         aside('legge B, vi scrive il doppio e lo restituisce')],
    k_minus_1: [text(`K ${minus} 1`), formula(int32_formula(`${at('k')}-1`), v.k_minus_1), null,
                aside('il programma lo calcola tra le due chiamate')],
    r2: [text('c(&B), seconda chiamata'), formula(int32_formula(`2*${at('r1')}`), v.r2), null,
         aside('legge il B che la prima chiamata ha raddoppiato: 4·B')],
    times: with_product(`(K ${minus} 1) × c(&B)`,
                        `K ${minus} 1 volte il valore della seconda chiamata`,
                        product_row(row.times, at('k_minus_1'), at('r2'), v.times)),
    second: [text(`Istruzione 2 = c(&B) + (K ${minus} 1) × c(&B)`),
             formula(int32_formula(`${at('r1')}+${at('times')}`), v.second), null,
             aside(`la prima chiamata più (K ${minus} 1) volte la seconda`)],
    same: [text('Come ha stampato il programma?'),
           formula(`IF(AND(${at('first')}=${at('result_1')},` +
                   `${at('second')}=${at('result_2')}),"sì","no")`,
                   v.first.product === first_printed && v.second === second_printed ? 'sì' : 'no',
                   style.aside),
           null, aside('i risultati stampati e quelli rifatti qui sopra')],
    formula: steps_heading('Il foglio, senza effetto collaterale'),
    twice_b: [text('2·B'), formula(int32_formula(`2*${at('b')}`), v.r), null,
              aside('c(&B) senza effetto collaterale: 2·B a ogni chiamata')],
    sheet: with_product('2·B·K',
                        `entrambe le istruzioni: 2·B × K = 2·B + (K ${minus} 1) × 2·B`,
                        product_row(row.sheet, at('twice_b'), at('k'), v.first)),
    why: [paragraph('Perché l’istruzione 2 è diversa: in un foglio di calcolo una cella non ' +
                    'ha un indirizzo da passare a c, e una formula non cambia altre celle. Nel ' +
                    'programma la seconda chiamata di c legge il B già raddoppiato dalla prima ' +
                    'e dà 4·B, non 2·B: l’istruzione 2 vale B·(4K − 2), la formula 2·B·K.',
                    width)],
    when: [paragraph('Coincidono quando K vale 1 o B vale 0. Come nel programma, ogni valore ' +
                     `è un intero a 32 bit, da ${low_bound} a ${high_bound}, e un risultato ` +
                     `che ne esce si riduce modulo 2^32 (2147483647 + 1 dà ${low_bound}): così ` +
                     'coincidono anche quando 2·B·(K − 1) è un multiplo di 2^32, per esempio ' +
                     'con B = 1073741824 e K = 3.', width)],
    how: [paragraph('Le moltiplicazioni si fanno per parti di 16 bit, nelle colonne ' +
                    `${case_product_columns.x_high}–${case_product_columns.crossed}: un ` +
                    'foglio di calcolo tiene esatti gli interi solo fino a 2^53, e il prodotto ' +
                    'di due interi a 32 bit arriva a 2^62. Ogni fattore si divide in una parte ' +
                    'alta, INT(x/2^16), e una parte bassa, x − 2^16 × parte alta; il prodotto ' +
                    'delle due parti alte è un multiplo di 2^32 e non conta, e dei due prodotti ' +
                    'incrociati conta solo il resto della loro somma diviso 2^16. Un risultato ' +
                    'torna a 32 bit togliendogli il multiplo di 2^32 che lo porta ' +
                    'nell’intervallo: x − 2^32 × INT((x + 2^31)/2^32).', width)],
  };
  const rows = case_keys(printed).map((key) => (key === null ? null : cells[key]));
  const last_column = column_name(case_widths.length - 1);
  const merged = rows.flatMap((cells_of, i) => (cells_of?.[0]?.spans
    ? [`A${i + 1}:${last_column}${i + 1}`] : []));
  // The cells that take B and K: whole numbers of 32 bits, said when the
  // cell is chosen and when another is typed.
  const bounds = `da ${low_bound} a ${high_bound}`;
  const validations = printed ? ''
    : '<dataValidations count="1"><dataValidation type="whole" operator="between" ' +
      'errorStyle="stop" allowBlank="1" showInputMessage="1" showErrorMessage="1" ' +
      `promptTitle="B e K" prompt="Un numero intero ${bounds}, come quelli che il programma ` +
      `legge." errorTitle="Numero non valido" error="Scrivete un numero intero ${bounds}: il ` +
      'programma legge solo interi a 32 bit." ' +
      `sqref="${input_cells.b}:${input_cells.k}"><formula1>-2147483648</formula1>` +
      '<formula2>2147483647</formula2></dataValidation></dataValidations>';
  return { name: printed ? `Ciclo ${cycle.number}` : 'Confronto', rows, widths: case_widths,
           merged, validations };
}

// ---- "Cicli"

// The columns of "Cicli": [key, heading, width, the formula of row `n`
// from the cells `at(key)`, or null for a number the program gave]; the
// values come from cycle_values and the results printed.
const cycle_first_row = 3;
const cycle_column_list = [
  ['number', 'Ciclo', 10, null],
  ['b', 'B', 13, null],
  ['k', 'K', 13, null],
  ['printed_1', 'Istruzione 1: il programma', 13, null],
  ['sheet_1', 'Istruzione 1: il foglio, 2·B·K', 13, (at) => at('first')],
  ['printed_2', 'Istruzione 2: il programma', 13, null],
  ['sheet_2', 'Istruzione 2: il foglio, 2·B·K', 13, (at) => at('first')],
  ['verdict', agree_heading, 58, (at) => `IF(${at('printed_1')}<>${at('sheet_1')},"no",` +
                                     `IF(${at('printed_2')}=${at('sheet_2')},"sì",` +
                                     `"${differ}"))`],
  ['r', 'c(&B) = 2·B', 13, (at) => int32_formula(`2*${at('b')}`)],
  ...product_columns('first', '2·B', 'K', 'r', 'k'),
  ['first', 'Istruzione 1 = c(&B) × K, cioè 2·B·K', 13, (at) => product_formula_of('first', at)],
  ['r1', 'c(&B), prima chiamata: 2·B', 13, (at) => int32_formula(`2*${at('b')}`)],
  ['k_minus_1', 'K − 1', 13, (at) => int32_formula(`${at('k')}-1`)],
  ['r2', 'c(&B), seconda chiamata: 4·B', 13, (at) => int32_formula(`2*${at('r1')}`)],
  ...product_columns('times', 'K − 1', '4·B', 'k_minus_1', 'r2'),
  ['times', '(K − 1) × c(&B)', 13, (at) => product_formula_of('times', at)],
  ['second', 'Istruzione 2 = c(&B) + (K − 1) × c(&B)', 13,
   (at) => int32_formula(`${at('r1')}+${at('times')}`)],
  ['same', 'Come il programma?', 13, (at) => `IF(AND(${at('first')}=${at('printed_1')},` +
                                              `${at('second')}=${at('printed_2')}),"sì","no")`],
];

// The formulas of product `name`'s steps, x × y, in cells `at(key)`.
function product_formulas_at(name, x, y, at) {
  const steps = Object.fromEntries(product_steps.map((step) => [step, at(`${name}_${step}`)]));
  return product_formulas(at(x), at(y), steps);
}
const product_factors = { first: ['r', 'k'], times: ['k_minus_1', 'r2'] };
function product_formula_of(name, at) {
  return product_formulas_at(name, ...product_factors[name], at).product;
}

// The columns of product `name`'s steps, the factors named `x_name` and
// `y_name` in the headings, read from the columns `x` and `y`.
function product_columns(name, x_name, y_name, x, y) {
  const headings = [`${x_name}: parte alta`, `${x_name}: parte bassa`, `${y_name}: parte alta`,
                    `${y_name}: parte bassa`, 'incrociati: resto di 2^16'];
  return product_steps.map((step, i) => [`${name}_${step}`, headings[i], 9,
                                         (at) => product_formulas_at(name, x, y, at)[step]]);
}

// The column of each, by its key.
export const cycle_columns = Object.freeze(Object.fromEntries(
  cycle_column_list.map(([key], i) => [key, column_name(i)])));

// The value of each column for a cycle, by its key.
function cycle_row_values({ number, b, k, results: [printed_1, printed_2] }) {
  const v = cycle_values(b, k);
  const values = {
    number, b, k, printed_1, printed_2, sheet_1: v.sheet, sheet_2: v.sheet,
    verdict: printed_1 !== v.sheet ? 'no' : printed_2 === v.sheet ? 'sì' : differ,
    r: v.r, first: v.first.product, r1: v.r, k_minus_1: v.k_minus_1, r2: v.r2,
    times: v.times.product, second: v.second,
    same: v.first.product === printed_1 && v.second === printed_2 ? 'sì' : 'no',
  };
  for (const name of ['first', 'times']) {
    for (const step of product_steps)
      values[`${name}_${step}`] = v[name][step];
  }
  return values;
}

// The sheet "Cicli": two rows of headings (what each part is, then each
// column), then a row for each cycle. The formulas of the first cycle's
// row are shared down their columns. Printed: the comparison, columns A to
// H, on pages as wide as it, with the headings on each.
function cycles_sheet(cycles) {
  const last = cycles.length + cycle_first_row - 1;
  const compared = ['D', 'H'];
  const redone = [cycle_columns.r, cycle_columns.same];
  const group = (t) => ({ text: t, style: style.aside_heading });
  const first_row = [null, null, null, group('Che cosa ha stampato il programma, che cosa dà ' +
                                             'il foglio'), null, null, null, null,
                     group('Il foglio rifà i passi del programma, nel suo ordine e a 32 bit ' +
                           'come il programma'), ...cycle_column_list.slice(9).map(() => null)];
  const headings = cycle_column_list.map(([key, h]) => ({
    text: h, style: key === 'verdict' || key === 'same' ? style.column_heading
      : style.number_heading,
    lines: 4,
  }));
  // Each column: its key, and for a formula its text in the first row and
  // where it is shared. A row of 1,000 is made in a few microseconds.
  const at = (key) => `${cycle_columns[key]}${cycle_first_row}`;
  let index = 0;
  const columns = cycle_column_list.map(([key, , , f]) => (f === null ? { key } : {
    key, formula: f(at),
    shared: { index: index++, range: `${cycle_columns[key]}${cycle_first_row}:` +
                                     `${cycle_columns[key]}${last}` },
  }));
  const rows = cycles.map((cycle, i) => {
    const values = cycle_row_values(cycle);
    return columns.map(({ key, formula: f, shared }) => {
      const value = values[key];
      if (shared === undefined)
        return { number: value };
      return { formula: i === 0 ? f : undefined, value, shared,
               style: typeof value === 'string' ? style.aside : style.number };
    });
  });
  return {
    name: 'Cicli', rows: [first_row, headings, ...rows],
    widths: cycle_column_list.map(([, , width]) => width),
    merged: [`${compared[0]}1:${compared[1]}1`, `${redone[0]}1:${redone[1]}1`],
    frozen: [3, 2],
    print: { area: `$A$1:$${compared[1]}$${Math.max(last, 2)}`, titles: '$1:$2' },
  };
}

// ---- The package

// `<name attributes>content</name>`. The styles' element is written through
// it, since its closing tag as such would look to the page, which holds
// this script inline, like the end of a style element.
function element(name, attributes, content) {
  return `<${name} ${attributes}>${content}</${name}>`;
}

// The formats of style's entries, in its order: [font, fill, number
// format, alignment].
const formats = [
  [0, 0, 0, ''], // plain
  [1, 0, 0, ''], // heading
  [0, 2, 1, ''], // input: a whole number in a yellow cell
  [0, 0, 1, ''], // number
  [0, 0, 0, '<alignment horizontal="left" indent="1"/>'], // aside, set in from the left
  [0, 0, 0, '<alignment vertical="top" wrapText="1"/>'], // paragraph
  // over text
  [1, 0, 0, '<alignment horizontal="left" vertical="bottom" indent="1" wrapText="1"/>'],
  [1, 0, 0, '<alignment horizontal="right" vertical="bottom" wrapText="1"/>'], // over numbers
  [2, 0, 0, ''], // title
  [1, 0, 0, '<alignment horizontal="left" indent="1"/>'], // over asides, or a group of columns
];

const styles_xml = declaration + element('styleSheet', namespaces.split(' ')[0],
  '<fonts count="3"><font><sz val="11"/><name val="Calibri"/></font>' +
  '<font><b/><sz val="11"/><name val="Calibri"/></font>' +
  '<font><b/><sz val="14"/><name val="Calibri"/></font></fonts>' +
  '<fills count="3"><fill><patternFill patternType="none"/></fill>' +
  '<fill><patternFill patternType="gray125"/></fill>' +
  '<fill><patternFill patternType="solid"><fgColor rgb="FFFFF2A8"/><bgColor indexed="64"/>' +
  '</patternFill></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  `<cellXfs count="${formats.length}">` +
  formats.map(([font, fill, number, alignment]) => {
    const applied = (font ? ' applyFont="1"' : '') + (fill ? ' applyFill="1"' : '') +
      (number ? ' applyNumberFormat="1"' : '') + (alignment ? ' applyAlignment="1"' : '');
    const attributes = `numFmtId="${number}" fontId="${font}" fillId="${fill}" borderId="0" ` +
      `xfId="0"${applied}`;
    return alignment ? `<xf ${attributes}>${alignment}</xf>` : `<xf ${attributes}/>`;
  }).join('') +
  '</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/>' +
  '</cellStyles>');

const main_type = 'application/vnd.openxmlformats-officedocument.spreadsheetml';

function content_types(sheet_count) {
  const override = (part, type) => `<Override PartName="${part}" ContentType="${type}"/>`;
  return `${declaration}<Types ` +
    'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ' +
    'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    override('/xl/workbook.xml', `${main_type}.sheet.main+xml`) +
    Array.from({ length: sheet_count }, (_, i) =>
      override(`/xl/worksheets/sheet${i + 1}.xml`, `${main_type}.worksheet+xml`)).join('') +
    override('/xl/styles.xml', `${main_type}.styles+xml`) +
    override('/xl/sharedStrings.xml', `${main_type}.sharedStrings+xml`) +
    override('/docProps/core.xml', 'application/vnd.openxmlformats-package.core-properties+xml') +
    '</Types>';
}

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

// The workbook's part: its sheets, in order, the first shown; what each
// prints, where not all of it; and the whole calculated again at load.
function workbook_xml(sheets) {
  const quoted = (name) => (/^[A-Za-z]+$/.test(name) ? name : `'${name}'`);
  const names = sheets.flatMap(({ name, print }, i) => (print === undefined ? []
    : [`<definedName name="_xlnm.Print_Area" localSheetId="${i}">${quoted(name)}!${print.area}` +
       '</definedName>',
       `<definedName name="_xlnm.Print_Titles" localSheetId="${i}">${quoted(name)}!` +
       `${print.titles}</definedName>`]));
  return `${declaration}<workbook ${namespaces}><bookViews>` +
    '<workbookView activeTab="0"/></bookViews><sheets>' +
    sheets.map(({ name }, i) => `<sheet name="${escaped(name)}" sheetId="${i + 1}" ` +
                               `r:id="rId${i + 1}"/>`).join('') +
    `</sheets>${names.length === 0 ? '' : `<definedNames>${names.join('')}</definedNames>`}` +
    '<calcPr fullCalcOnLoad="1"/></workbook>';
}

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

// The parts of the workbook, [{ name, data }]: "Confronto" with `b` and
// `k`; "Ciclo N" with the last of `cycles`, if any; "Cicli" with `cycles`,
// each { number, b, k, results: [first, second] } as the program printed
// them; dated `date`.
function workbook_parts({ b = 1, k = 4, cycles = [], date }) {
  const last = cycles.at(-1) ?? null;
  const sheets = [case_sheet({ b, k, last: last?.number ?? null }),
                  ...(last === null ? [] : [case_sheet({ cycle: last })]),
                  cycles_sheet(cycles)];
  const strings = new shared_strings();
  const worksheets = sheets.map((sheet, i) => [`xl/worksheets/sheet${i + 1}.xml`,
                                                sheet_xml(sheet, i === 0, strings)]);
  const encoder = new TextEncoder();
  return [
    ['[Content_Types].xml', content_types(sheets.length)],
    ['_rels/.rels', relationships([['rId1', 'officeDocument', 'xl/workbook.xml'],
                                   ['rId2', 'metadata/core-properties', 'docProps/core.xml']])],
    ['docProps/core.xml', core_xml(date)],
    ['xl/workbook.xml', workbook_xml(sheets)],
    ['xl/_rels/workbook.xml.rels', relationships([
      ...sheets.map((_, i) => [`rId${i + 1}`, 'worksheet', `worksheets/sheet${i + 1}.xml`]),
      [`rId${sheets.length + 1}`, 'styles', 'styles.xml'],
      [`rId${sheets.length + 2}`, 'sharedStrings', 'sharedStrings.xml']])],
    ['xl/styles.xml', styles_xml],
    ['xl/sharedStrings.xml', strings.xml()],
    ...worksheets,
  ].map(([name, xml]) => ({ name, data: encoder.encode(xml) }));
}

// The workbook's bytes (see workbook_parts), its parts deflated, or, with
// `stored`, stored as they are. The ZIP's times are `date` in its local
// time.
export async function make_workbook({ stored = false, ...data }) {
  const parts = workbook_parts(data);
  return stored ? zip_store(parts, data.date) : zip_deflate(parts, data.date);
}
