// The workbook that "Foglio di calcolo" saves: the program's computation
// done by a spreadsheet, cell by cell. This module is its content (which
// sheets, which rows, the formulas' text, the Italian); xlsx_package.mjs
// writes it as an Office Open XML workbook (.xlsx). Pure: plain data in,
// the file's bytes out; the page saves it, tools/workbook.mjs writes it for
// a release.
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
// passes 2^27. INT rounds down in Excel, LibreOffice and Gnumeric and
// toward zero in HyperFormula, which agree only where the number is not
// negative: so no INT is ever taken of a number that can be, a multiple of
// the divisor being added first and its quotient taken back after. Every
// intermediate is a whole number below 2^35, far enough from the results
// that Excel, which takes the difference of two numbers that agree in
// nearly all their bits for zero, never does so here. No formula is longer
// than about 100 characters.
//
// Every formula carries its value, computed here in the program's own
// 32-bit arithmetic (int32.mjs), for readers that do not calculate (a
// preview, Excel's Protected View, LibreOffice as installed); the
// spreadsheet computes them again as it opens the file.

import { first_instruction, int32_max, int32_min, multiply, second_instruction, subtract, twice }
  from './int32.mjs';
import { column_name, make_xlsx } from './xlsx_package.mjs';

// ---- The values, in the program's 32-bit arithmetic

// `x` (whole) as a high part, INT(x / 2^16), and a low part, from 0 to
// 2^16 - 1: the formulas' own steps.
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
  return { x_high, x_low, y_high, y_low, crossed, product: multiply(x, y) };
}

// What the program computes in a cycle with B = `b` and K = `k`, step by
// step, and what the formula 2·B·K gives.
//  - Istruzione 1, c(&B) * K: c gives 2·B.
//  - Istruzione 2, c(&B) + (K - 1) * c(&B): the first call gives 2·B and
//    leaves it in B; K - 1 is taken; the second call doubles B again and
//    gives 4·B.
//  - The formula, without side effect: 2·B·K, both.
function cycle_values(b, k) {
  const r = twice(b);
  const k_minus_1 = subtract(k, 1);
  const r2 = twice(r);
  return { b, k, r, first: product_values(r, k), k_minus_1, r2,
           times: product_values(k_minus_1, r2), second: second_instruction(r, k, r2),
           twice_b_k: first_instruction(r, k) };
}

// ---- The formulas, as text

// `x` (a whole number from -2^32 to below 2^34: a sum, a doubling, or a
// product's crossed and low parts) as a 32-bit integer: congruent to it
// modulo 2^32, from -2^31 to 2^31 - 1. It is x - 2^32 * INT((x + 2^31) /
// 2^32), taken of y = x + 2^32, which is never negative, as y - 2^32 *
// INT((y + 2^31) / 2^32): INT sees no negative number. Dividing by a power
// of two is exact, and so is INT of the quotient.
function int32_formula(x) {
  return `${x}+2^32-2^32*INT((${x}+2^32+2^31)/2^32)`;
}

// The formulas of the product of the cells `x` and `y` (32-bit integers),
// in cells of their own (`step_cells`: x_high, x_low, y_high, y_low,
// crossed): the halves, the crossed products modulo 2^16, and the product
// modulo 2^32. A high half is INT(x / 2^16), taken as INT((x + 2^31) /
// 2^16) - 2^15; the crossed products' sum c, above -2^32, modulo 2^16 as
// the remainder of c + 2^32: INT of no negative number. A remainder is
// written as y - d * INT(y / d), never as a quotient taken back, which
// gives 0 as -0 when c is -0 (a negative high half times a low half of 0).
function product_formulas(x, y, step_cells) {
  const { x_high, x_low, y_high, y_low } = step_cells;
  const crossed = `${x_high}*${y_low}+${x_low}*${y_high}+2^32`;
  return {
    x_high: `INT((${x}+2^31)/2^16)-2^15`,
    x_low: `${x}-2^16*${x_high}`,
    y_high: `INT((${y}+2^31)/2^16)-2^15`,
    y_low: `${y}-2^16*${y_high}`,
    crossed: `${crossed}-2^16*INT((${crossed})/2^16)`,
    product: int32_formula(`${step_cells.crossed}*2^16+${x_low}*${y_low}`),
  };
}

const product_steps = ['x_high', 'x_low', 'y_high', 'y_low', 'crossed'];

// What "Uguali?" says of two results that differ: only the second
// instruction's can, through the side effect.
const differ = 'no: la seconda chiamata di c trova B già raddoppiato';
const agree_heading = 'Uguali? Se no, perché';

// ---- The cells (see xlsx_package.mjs)

const text = (t) => ({ text: t });
const aside = (t) => ({ text: t, style: 'indented' });
const heading = (t, lines = 1) => ({ text: t, style: 'heading', lines });
const number_heading = (t, lines = 1) => ({ text: t, style: 'number_heading', lines });
const aside_heading = (t) => ({ text: t, style: 'indented_heading' });
const formula_cell = (f, value, style = typeof value === 'string' ? 'plain' : 'number') =>
  ({ formula: f, value, style });

// `n` as the sheets' prose writes it, with a true minus sign.
const shown = (n) => String(n).replace('-', '\u2212');

const low_bound = shown(int32_min);
const high_bound = shown(int32_max);

// A paragraph, spanning the sheet's width (`width` characters), in one cell
// merged from its columns (see case_sheet), as high as its text needs.
function paragraph(t, width) {
  return { text: t, style: 'wrapped', lines: Math.ceil(t.length / width) + 1 };
}

// ---- "Confronto" and "Ciclo N"

// Where "Confronto" keeps B and K.
export const input_cells = Object.freeze({ b: 'B4', k: 'B5' });

// The rows of "Confronto" (and, `of_cycle`, of "Ciclo N") by what they
// hold, null for an empty row.
function case_keys(of_cycle) {
  return ['title', 'intro', null, 'b', 'k', null, 'results', 'result_1', 'result_2', null,
          'program_heading', 'set_1', 'r', 'first', 'set_2', 'r1', 'k_minus_1', 'r2', 'times',
          'second', ...(of_cycle ? ['same'] : []), null, 'formula_heading', 'twice_b',
          'twice_b_k', null, 'why', 'when', 'how'];
}
const paragraph_keys = ['intro', 'why', 'when', 'how'];

// The row of each of them, by its key.
export function case_layout(of_cycle) {
  const rows = {};
  case_keys(of_cycle).forEach((key, i) => {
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
                          'incrociati modulo 2^16'];

// The cells of a row that multiplies the cells `x` and `y`, in column B,
// whose steps take columns E to I of the row: [B, E..I] as cells, from
// `values` (see product_values).
function product_row(row, x, y, values) {
  const step_cells = Object.fromEntries(product_steps.map((step) => [step,
    `${case_product_columns[step]}${row}`]));
  const f = product_formulas(x, y, step_cells);
  return [formula_cell(f.product, values.product),
          ...product_steps.map((step) => formula_cell(f[step], values[step]))];
}

// A row that multiplies: its label, its note, and the cells of
// product_row.
function with_product(label, note, [product, ...steps]) {
  return [text(label), product, null, aside(note), ...steps];
}

// The sheet of one pair B, K: "Confronto" with `b` and `k` to type into,
// or, with `cycle` ({ number, b, k, results }), "Ciclo N" with the values
// the program read in it and the results it printed. `last_number`: the
// number of the run's last cycle, which "Confronto" names, or null.
function case_sheet({ b, k, cycle = null, last_number = null }) {
  const of_cycle = cycle !== null;
  if (of_cycle)
    ({ b, k } = cycle);
  const row_of = case_layout(of_cycle);
  const at = (key) => `B${row_of[key]}`;
  const computed = cycle_values(b, k);
  const width = case_widths.reduce((sum, w) => sum + w, 0);
  const [printed_1, printed_2] = of_cycle ? cycle.results
    : [computed.first.product, computed.second];
  const minus = '\u2212';

  // The note beside B or K: what the cell holds; in "Confronto", a formula
  // that says instead when it holds no 32-bit integer (typed, the
  // validation refuses one; pasted, it does not).
  const input_note = (key, name) => {
    const note = `${name}, il valore letto per ${key.toUpperCase()}`;
    if (of_cycle)
      return aside(note);
    const cell = at(key);
    return formula_cell(`IF(AND(INT(ABS(${cell}))=ABS(${cell}),${cell}>=-2^31,${cell}<2^31),` +
                        `"${note}",` +
                        '"non è un intero a 32 bit")', note, 'indented');
  };
  const verdict = (key, text_if_not) => formula_cell(
    `IF(B${row_of[key]}=C${row_of[key]},"sì","${text_if_not}")`,
    (key === 'result_1' ? printed_1 : printed_2) === computed.twice_b_k ? 'sì' : text_if_not,
    'indented');
  const steps_heading = (t) => [heading(t), number_heading('Valore'), null,
                                aside_heading('Che cosa succede'),
                                ...product_headings.map((h) => number_heading(h, 3))];
  const intro = of_cycle
    ? `Nel ciclo ${cycle.number} il programma ha letto B = ${shown(b)} e K = ${shown(k)}, e ` +
      `ha stampato «Istruzione 1: ${printed_1}» e «Istruzione 2: ${printed_2}». ` +
      'Qui sotto il foglio ne rifà i passi e calcola la propria formula, 2·B·K.'
    : `Il foglio parte da B = ${shown(b)} e K = ${shown(k)}` +
      (b === 1 && k === 4 ? ', i valori suggeriti dalle domande del programma' : '') +
      '. Per provarne altri, scrivi nelle celle gialle due numeri interi da ' +
      `${low_bound} a ${high_bound}.` +
      (last_number === null ? ''
        : ` L’ultimo ciclo dell’esecuzione è nel foglio «Ciclo ${last_number}»; ` +
          'tutti i cicli sono nel foglio «Cicli».');
  const input = (n) => (of_cycle ? { number: n } : { number: n, style: 'input' });

  const rows_by_key = {
    title: [{ text: of_cycle
      ? `Ciclo ${cycle.number}, l’ultimo dell’esecuzione: il programma e il foglio di calcolo`
      : 'Il programma e il foglio di calcolo: due istruzioni che sulla carta coincidono',
              style: 'title', points: 21 }],
    intro: [paragraph(intro, width)],
    b: [heading('B'), input(b), null, input_note('b', 'number1')],
    k: [heading('K'), input(k), null, input_note('k', 'number2')],
    results: [heading('Il confronto'),
              number_heading(of_cycle ? 'Il programma ha stampato' : 'Il programma', 2),
              number_heading('Il foglio: 2·B·K', 2), aside_heading(agree_heading)],
    result_1: [text('Istruzione 1'),
               of_cycle ? { number: printed_1 } : formula_cell(at('first'), computed.first.product),
               formula_cell(at('twice_b_k'), computed.twice_b_k), verdict('result_1', 'no')],
    result_2: [text('Istruzione 2'),
               of_cycle ? { number: printed_2 } : formula_cell(at('second'), computed.second),
               formula_cell(at('twice_b_k'), computed.twice_b_k), verdict('result_2', differ)],
    program_heading: steps_heading('Il programma, un passo per riga'),
    set_1: [text('B = number1'), formula_cell(at('b'), b), null,
            aside('B prende il valore letto')],
    r: [text('c(&B)'), formula_cell(int32_formula(`2*${at('set_1')}`), computed.r), null,
        aside('legge B, vi scrive il doppio e lo restituisce')],
    first: with_product('Istruzione 1 = c(&B) × K',
                        'il valore di c per K; a destra, i passi del prodotto',
                        product_row(row_of.first, at('r'), at('k'), computed.first)),
    set_2: [text('B = number1'), formula_cell(at('b'), b), null,
            aside('B riprende il valore letto')],
    r1: [text('c(&B), prima chiamata'),
         formula_cell(int32_formula(`2*${at('set_2')}`), computed.r), null,
         aside('legge B, vi scrive il doppio e lo restituisce')],
    k_minus_1: [text(`K ${minus} 1`),
                formula_cell(int32_formula(`${at('k')}-1`), computed.k_minus_1), null,
                aside('il programma lo calcola tra le due chiamate')],
    r2: [text('c(&B), seconda chiamata'),
         formula_cell(int32_formula(`2*${at('r1')}`), computed.r2), null,
         aside('raddoppia il B già raddoppiato dalla prima: 4·B')],
    times: with_product(`(K ${minus} 1) × c(&B)`,
                        `K ${minus} 1 volte il valore della seconda chiamata`,
                        product_row(row_of.times, at('k_minus_1'), at('r2'), computed.times)),
    second: [text(`Istruzione 2 = c(&B) + (K ${minus} 1) × c(&B)`),
             formula_cell(int32_formula(`${at('r1')}+${at('times')}`), computed.second), null,
             aside(`la prima chiamata più (K ${minus} 1) volte la seconda`)],
    same: [text('Uguali ai risultati stampati?'),
           formula_cell(`IF(AND(${at('first')}=${at('result_1')},` +
                        `${at('second')}=${at('result_2')}),"sì","no")`,
                        computed.first.product === printed_1 && computed.second === printed_2
                          ? 'sì' : 'no',
                        'indented'),
           null, aside('i risultati stampati e quelli rifatti qui sopra')],
    formula_heading: steps_heading('Il foglio, senza effetto collaterale'),
    twice_b: [text('2·B'), formula_cell(int32_formula(`2*${at('b')}`), computed.r), null,
              aside('c(&B) senza effetto collaterale: 2·B a ogni chiamata')],
    twice_b_k: with_product('2·B·K',
                            `entrambe le istruzioni: 2·B × K = 2·B + (K ${minus} 1) × 2·B`,
                            product_row(row_of.twice_b_k, at('twice_b'), at('k'), computed.first)),
    why: [paragraph('Perché l’istruzione 2 è diversa: in un foglio di calcolo una cella non ' +
                    'ha un indirizzo da passare a c, e una formula non cambia altre celle. Nel ' +
                    'programma la seconda chiamata di c legge il B già raddoppiato dalla prima ' +
                    'e dà 4·B, non 2·B: l’istruzione 2 vale B·(4K − 2), la formula del foglio ' +
                    '2·B·K.',
                    width)],
    when: [paragraph('Coincidono quando K vale 1 o B vale 0. Come nel programma, ogni valore ' +
                     `è un intero a 32 bit, da ${low_bound} a ${high_bound}, e un risultato ` +
                     `che ne esce viene ridotto modulo 2^32 (2147483647 + 1 dà ${low_bound}): ` +
                     'così coincidono anche quando 2·B·(K − 1) è un multiplo di 2^32, per ' +
                     'esempio con B = 1073741824 e K = 3.', width)],
    how: [paragraph('Le moltiplicazioni si fanno per parti di 16 bit, nelle colonne ' +
                    `${case_product_columns.x_high}–${case_product_columns.crossed}: un ` +
                    'foglio di calcolo tiene esatti gli interi solo fino a 2^53, e il prodotto ' +
                    'di due interi a 32 bit arriva a 2^62. Ogni fattore x si divide in una ' +
                    'parte alta, INT(x/2^16), e una parte bassa, x − 2^16 × parte alta; il ' +
                    'prodotto delle due parti alte è un multiplo di 2^32 e non conta, e dei due ' +
                    'prodotti incrociati conta solo il resto della loro somma divisa per 2^16. ' +
                    'Un risultato x torna a 32 bit togliendogli il multiplo di 2^32 che lo ' +
                    'porta nell’intervallo: x − 2^32 × INT((x + 2^31)/2^32). Ma su un numero ' +
                    'negativo INT non dà lo stesso risultato in tutti i fogli di calcolo: ' +
                    'Excel, LibreOffice e Gnumeric arrotondano per difetto (INT(−2,5) dà −3), ' +
                    'altri verso lo zero (−2). Perciò, prima di dividere, le formule aggiungono ' +
                    'un multiplo del divisore (2^31 o 2^32) che rende positivo il numero: il ' +
                    'resto non cambia, e il quoziente cresce di una quantità nota, che poi si ' +
                    'toglie.', width)],
  };
  const rows = case_keys(of_cycle).map((key) => (key === null ? null : rows_by_key[key]));
  const last_column = column_name(case_widths.length - 1);
  // The cells that take B and K: whole numbers of 32 bits, said when the
  // cell is chosen and when another is typed.
  const bounds = `da ${low_bound} a ${high_bound}`;
  const validations = of_cycle ? [] : [{
    range: `${input_cells.b}:${input_cells.k}`, type: 'whole', min: int32_min, max: int32_max,
    prompt: { title: 'B e K',
              text: `Un numero intero ${bounds}, come quelli che il programma legge.` },
    error: { title: 'Numero non valido',
             text: `Scrivi un numero intero ${bounds}: il programma legge solo interi a ` +
                   '32 bit.' },
  }];
  return {
    name: of_cycle ? `Ciclo ${cycle.number}` : 'Confronto', rows, widths: case_widths,
    merged: paragraph_keys.map((key) => `A${row_of[key]}:${last_column}${row_of[key]}`),
    validations,
  };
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
  ['twice_b_k_1', 'Istruzione 1: il foglio, 2·B·K', 13, (at) => at('first')],
  ['printed_2', 'Istruzione 2: il programma', 13, null],
  ['twice_b_k_2', 'Istruzione 2: il foglio, 2·B·K', 13, (at) => at('first')],
  ['verdict', agree_heading, 58, (at) => `IF(${at('printed_1')}<>${at('twice_b_k_1')},"no",` +
                                     `IF(${at('printed_2')}=${at('twice_b_k_2')},"sì",` +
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
  ['same', 'Uguali ai risultati stampati?', 13,
   (at) => `IF(AND(${at('first')}=${at('printed_1')},${at('second')}=${at('printed_2')}),` +
           '"sì","no")'],
];

// The formulas of product `name`'s steps, x × y, in cells `at(key)`.
function product_formulas_at(name, x, y, at) {
  const step_cells = Object.fromEntries(product_steps.map((step) => [step, at(`${name}_${step}`)]));
  return product_formulas(at(x), at(y), step_cells);
}
const product_factors = { first: ['r', 'k'], times: ['k_minus_1', 'r2'] };
function product_formula_of(name, at) {
  return product_formulas_at(name, ...product_factors[name], at).product;
}

// The columns of product `name`'s steps, the factors named `x_name` and
// `y_name` in the headings, read from the columns `x` and `y`.
function product_columns(name, x_name, y_name, x, y) {
  const headings = [`${x_name}: parte alta`, `${x_name}: parte bassa`, `${y_name}: parte alta`,
                    `${y_name}: parte bassa`, 'incrociati modulo 2^16'];
  return product_steps.map((step, i) => [`${name}_${step}`, headings[i], 9,
                                         (at) => product_formulas_at(name, x, y, at)[step]]);
}

// The column of each, by its key.
export const cycle_columns = Object.freeze(Object.fromEntries(
  cycle_column_list.map(([key], i) => [key, column_name(i)])));

// The value of each column for a cycle, by its key.
function cycle_row_values({ number, b, k, results: [printed_1, printed_2] }) {
  const computed = cycle_values(b, k);
  const { twice_b_k } = computed;
  const values = {
    number, b, k, printed_1, printed_2, twice_b_k_1: twice_b_k, twice_b_k_2: twice_b_k,
    verdict: printed_1 !== twice_b_k ? 'no' : printed_2 === twice_b_k ? 'sì' : differ,
    r: computed.r, first: computed.first.product, r1: computed.r,
    k_minus_1: computed.k_minus_1, r2: computed.r2, times: computed.times.product,
    second: computed.second,
    same: computed.first.product === printed_1 && computed.second === printed_2 ? 'sì' : 'no',
  };
  for (const name of ['first', 'times']) {
    for (const step of product_steps)
      values[`${name}_${step}`] = computed[name][step];
  }
  return values;
}

// The sheet "Cicli": two rows of headings (what each part is, then each
// column), then a row for each cycle. The formulas of the first cycle's
// row are shared down their columns. Printed: the comparison, columns A to
// H, on pages as wide as it, with the headings on each.
function cycles_sheet(cycles) {
  const last_row = cycles.length + cycle_first_row - 1;
  const compared = ['D', 'H'];
  const redone = [cycle_columns.r, cycle_columns.same];
  const first_row = [null, null, null, aside_heading('Che cosa ha stampato il programma, che ' +
                                                     'cosa dà il foglio'), null, null, null, null,
                     aside_heading('Il foglio rifà i passi del programma, nello stesso ordine e ' +
                                   'a 32 bit'),
                     ...cycle_column_list.slice(9).map(() => null)];
  const headings = cycle_column_list.map(([key, h]) => ({
    text: h, style: key === 'verdict' || key === 'same' ? 'text_heading' : 'number_heading',
    lines: 4,
  }));
  // Each column: its key, and for a formula its text in the first row and
  // the range it is shared down. A row of 1,000 is made in a few
  // microseconds.
  const at = (key) => `${cycle_columns[key]}${cycle_first_row}`;
  const columns = cycle_column_list.map(([key, , , formula_of]) => (formula_of === null ? { key }
    : { key, formula: formula_of(at),
        shared: `${cycle_columns[key]}${cycle_first_row}:${cycle_columns[key]}${last_row}` }));
  const rows = cycles.map((cycle, i) => {
    const values = cycle_row_values(cycle);
    return columns.map(({ key, formula, shared }) => {
      const value = values[key];
      if (shared === undefined)
        return { number: value };
      return { formula: i === 0 ? formula : undefined, value, shared,
               style: typeof value === 'string' ? 'indented' : 'number' };
    });
  });
  return {
    name: 'Cicli', rows: [first_row, headings, ...rows],
    widths: cycle_column_list.map(([, , width]) => width),
    merged: [`${compared[0]}1:${compared[1]}1`, `${redone[0]}1:${redone[1]}1`],
    frozen: { columns: 3, rows: 2 },
    print: { fit: 'width', area: `A1:${compared[1]}${Math.max(last_row, 2)}`, titles: [1, 2] },
  };
}

// ---- The workbook

// The workbook's bytes: "Confronto" with `b` and `k`; "Ciclo N" with the
// last of `cycles`, if any; "Cicli" with `cycles`, each { number, b, k,
// results: [first, second] } as the program printed them; dated `date`
// (the ZIP's times in its local time); its parts deflated, or, with
// `stored`, stored as they are.
export async function make_workbook({ b = 1, k = 4, cycles = [], date, stored = false }) {
  const last_cycle = cycles.at(-1) ?? null;
  const sheets = [case_sheet({ b, k, last_number: last_cycle?.number ?? null }),
                  ...(last_cycle === null ? [] : [case_sheet({ cycle: last_cycle })]),
                  cycles_sheet(cycles)];
  return make_xlsx({ title: 'raddoppio: il programma e il foglio di calcolo', date, sheets,
                     stored });
}
