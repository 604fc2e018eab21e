// A spreadsheet package: an Office Open XML workbook (.xlsx) written as
// ECMA-376 lays it out, for Excel, LibreOffice Calc, Gnumeric, Google
// Sheets and Numbers, from sheets of cells given as plain data. It knows
// nothing of what the cells say: the workbooks the page saves put their
// content on top of it. Pure: plain data in, the file's bytes out.
//
//   make_xlsx({ title, date, sheets, stored }) -> Promise of a Uint8Array
//
//   title: the document's title (its properties); date: a Date, the day
//     it was made and last changed, and the ZIP's times (in local time);
//   stored: true to store the parts as they are, else each is deflated
//     where that makes it smaller (zip_store.mjs);
//   sheets: in order, the first shown, each
//     { name, rows, widths, merged, frozen, validations, print }:
//     name: as the tab shows it (1 to 31 characters, none of []:*?/\);
//     rows: from row 1, each an array of cells from column A, or null for
//       an empty row; a cell is null (empty) or
//         { text, style }            a text, in the shared strings;
//         { number, style }          a number (finite);
//         { formula, value, style }  a formula, without its "=", and the
//                                    value it gives (a number or a text),
//                                    cached for readers that do not
//                                    calculate;
//         { formula, value, shared: 'C3:C900', style }, then
//         { value, shared: 'C3:C900', style } in every other cell of that
//                                    range: a formula written once, in the
//                                    range's first cell, and copied to the
//                                    others, each reading as if copied
//                                    there (its references relative);
//       any cell may ask for `lines`, the lines of text its row must be
//       high enough for, or `points`, its row's height;
//     widths: of the columns from A, in characters; the sheet's columns;
//     merged: ranges shown as one cell, e.g. ['A2:I2'];
//     frozen: { columns, rows } kept in view as the rest scrolls;
//     validations: what may be typed into ranges of cells, each
//       { range, type: 'whole' or 'decimal', min, max, prompt: { title,
//       text }, error: { title, text } }: a number from min to max, the
//       prompt shown as a cell is chosen, anything else refused with the
//       error;
//     print: { fit, area, titles, grid, headings, orientation }: fit
//       'page' (the default: the sheet, or its area, on one page) or
//       'width' (as wide as a page, on as many pages as it takes); area, a
//       range printed in place of the whole sheet ('A1:H40'); titles,
//       [first, last], the rows printed at the top of each page; grid and
//       headings (the names of rows and columns), printed unless false;
//       orientation 'landscape' (the default) or 'portrait'.
//
//   Styles, by name (`style` of a cell; `cell_styles` lists them):
//     plain           General: a text, or a number as it is
//     number          a whole number (format 0); the default of numbers
//     input           a whole number in a yellow cell, to type into
//     heading         bold
//     title           bold and larger
//     indented        text set in from the left
//     wrapped         text wrapped and at the top of its cell
//     text_heading    bold, wrapped, at the bottom, set in: over text
//     number_heading  bold, wrapped, at the bottom, to the right: over
//                     numbers
//     indented_heading  bold, set in from the left
//   A text's default is plain; a formula's, number for a number and plain
//   for a text.
//
// A cell, a style, a sheet's name or a number the package cannot write
// throws an Error naming it. Characters that XML cannot hold (controls
// other than tab, line feed and carriage return) are written as U+FFFD.
// The workbook asks every engine to calculate it again as it opens
// (fullCalcOnLoad). Nothing is a macro, a link or a reference out of the
// workbook.

import { zip_deflate, zip_store } from './zip_store.mjs';

// The styles, by name, in the order of cellXfs: [font, fill, number
// format, alignment]. A new one goes at the end, so that the others keep
// their numbers, and a workbook its bytes.
const style_formats = [
  ['plain', 0, 0, 0, ''],
  ['heading', 1, 0, 0, ''],
  ['input', 0, 2, 1, ''],
  ['number', 0, 0, 1, ''],
  ['indented', 0, 0, 0, '<alignment horizontal="left" indent="1"/>'],
  ['wrapped', 0, 0, 0, '<alignment vertical="top" wrapText="1"/>'],
  ['text_heading', 1, 0, 0,
   '<alignment horizontal="left" vertical="bottom" indent="1" wrapText="1"/>'],
  ['number_heading', 1, 0, 0, '<alignment horizontal="right" vertical="bottom" wrapText="1"/>'],
  ['title', 2, 0, 0, ''],
  ['indented_heading', 1, 0, 0, '<alignment horizontal="left" indent="1"/>'],
];

export const cell_styles = Object.freeze(style_formats.map(([name]) => name));
const style_numbers = new Map(cell_styles.map((name, i) => [name, i]));

// The number of style `name`, or of `fallback` when none is given.
function style_number(name, fallback) {
  const number = style_numbers.get(name ?? fallback);
  if (number === undefined)
    throw new Error(`xlsx: no cell style named ${JSON.stringify(name)}`);
  return number;
}

// ---- XML

const namespaces = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const main_namespace = namespaces.split(' ')[0];
const declaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

// `t` as XML text; with `quotes`, as an attribute's value too.
function escaped(t, quotes = false) {
  const xml = String(t).replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g, '\ufffd')
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return quotes ? xml.replace(/"/g, '&quot;') : xml;
}

// `<name attributes>content</name>`. The styles' element is written through
// it, since its closing tag as such would look to the page, which holds
// this script inline, like the end of a style element.
function element(name, attributes, content) {
  return `<${name} ${attributes}>${content}</${name}>`;
}

// The name of column `n`, from 0: A, B, ..., Z, AA...
export function column_name(n) {
  return (n >= 26 ? column_name(Math.floor(n / 26) - 1) : '') + String.fromCharCode(65 + n % 26);
}
const column_names = Array.from({ length: 26 }, (_, i) => column_name(i));

// `range` ('A1:H40', or a cell) with every column and row made absolute.
const absolute = (range) => range.replace(/([A-Z]+)([0-9]+)/g, '$$$1$$$2');

// ---- The shared strings

// Each text once, numbered in the order it first comes.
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
    return `${declaration}<sst ${main_namespace} count="${this.uses}" ` +
      `uniqueCount="${items.length}">${items.join('')}</sst>`;
  }
}

// ---- A worksheet

// A formula's element. A shared formula is written with the range it
// fills in the cell that holds its text; the others name it by its index
// (`shared_index`, by range, in the order first met).
function formula_xml({ formula, shared }, shared_index) {
  if (shared === undefined)
    return `<f>${escaped(formula)}</f>`;
  if (!shared_index.has(shared))
    shared_index.set(shared, shared_index.size);
  const index = shared_index.get(shared);
  if (formula === undefined)
    return `<f t="shared" si="${index}"/>`;
  return `<f t="shared" ref="${shared}" si="${index}">${escaped(formula)}</f>`;
}

// A number's text, refusing what a cell cannot hold.
function number_text(n, ref) {
  if (typeof n !== 'number' || !Number.isFinite(n))
    throw new Error(`xlsx: ${ref} holds ${String(n)}, not a finite number`);
  return String(n);
}

// A cell's XML: text by its number among the shared strings; a formula's
// value a number, or a text of its own (t="str").
function cell_xml(ref, cell, strings, shared_index) {
  if ('text' in cell) {
    return `<c r="${ref}" s="${style_number(cell.style, 'plain')}" t="s">` +
      `<v>${strings.number(String(cell.text))}</v></c>`;
  }
  if ('number' in cell) {
    return `<c r="${ref}" s="${style_number(cell.style, 'number')}">` +
      `<v>${number_text(cell.number, ref)}</v></c>`;
  }
  if (cell.formula === undefined && cell.shared === undefined)
    throw new Error(`xlsx: ${ref} is neither a text, a number nor a formula`);
  const text = typeof cell.value === 'string';
  const style = style_number(cell.style, text ? 'plain' : 'number');
  const [kind, value] = text ? [' t="str"', escaped(cell.value)]
    : ['', number_text(cell.value, ref)];
  return `<c r="${ref}" s="${style}"${kind}>${formula_xml(cell, shared_index)}<v>${value}</v></c>`;
}

// A row's XML: `cells` from column A, null for an empty one; as high as
// the most `lines` a cell asks for, or its `points`.
function row_xml(number, cells, strings, shared_index) {
  const points = Math.max(15, ...cells.map((cell) => cell?.points ?? 15 * (cell?.lines ?? 1)));
  const height = points > 15 ? ` ht="${points}" customHeight="1"` : '';
  const xml = cells.map((cell, i) => (cell === null ? ''
    : cell_xml(`${column_names[i] ?? column_name(i)}${number}`, cell, strings, shared_index)));
  return `<row r="${number}"${height}>${xml.join('')}</row>`;
}

// The view: the first sheet selected; the columns and rows frozen.
function view_xml(frozen, selected) {
  let pane = '';
  if (frozen !== undefined && frozen !== null) {
    const { columns = 0, rows = 0 } = frozen;
    const corner = `${column_name(columns)}${rows + 1}`;
    pane = `<pane xSplit="${columns}" ySplit="${rows}" topLeftCell="${corner}" ` +
      `activePane="bottomRight" state="frozen"/><selection pane="bottomRight" ` +
      `activeCell="${corner}" sqref="${corner}"/>`;
  }
  return `<sheetViews><sheetView ${selected ? 'tabSelected="1" ' : ''}workbookViewId="0">` +
    `${pane}</sheetView></sheetViews>`;
}

// The data validations (see the top of the file).
function validations_xml(validations) {
  if (validations.length === 0)
    return '';
  const items = validations.map(({ range, type, min, max, prompt, error }) => {
    if (type !== 'whole' && type !== 'decimal')
      throw new Error(`xlsx: a validation of type ${JSON.stringify(type)}`);
    const said = (name, message) => (message === undefined ? ''
      : ` ${name}Title="${escaped(message.title, true)}" ${name}="${escaped(message.text, true)}"`);
    return `<dataValidation type="${type}" operator="between" errorStyle="stop" ` +
      `allowBlank="1" showInputMessage="${prompt === undefined ? 0 : 1}" ` +
      `showErrorMessage="1"${said('prompt', prompt)}${said('error', error)} sqref="${range}">` +
      `<formula1>${number_text(min, range)}</formula1>` +
      `<formula2>${number_text(max, range)}</formula2></dataValidation>`;
  });
  return `<dataValidations count="${items.length}">${items.join('')}</dataValidations>`;
}

// The printing: the grid and the names of rows and columns, unless told
// not to; a page as wide as the sheet (or its area), as high too, or, fit
// 'width', as many pages down as it takes.
function page_setup_xml({ fit = 'page', grid = true, headings = true,
                          orientation = 'landscape' }) {
  if (fit !== 'page' && fit !== 'width')
    throw new Error(`xlsx: printing fit to ${JSON.stringify(fit)}`);
  const options = (grid ? ' gridLines="1"' : '') + (headings ? ' headings="1"' : '');
  return (options === '' ? '' : `<printOptions${options}/>`) +
    '<pageMargins left="0.4" right="0.4" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>' +
    `<pageSetup paperSize="9" orientation="${orientation}" fitToWidth="1" ` +
    `fitToHeight="${fit === 'width' ? 0 : 1}"/>`;
}

// A worksheet's part (see the top of the file), its elements in the order
// of the schema.
function sheet_xml(sheet, selected, strings) {
  const { rows, widths, merged = [], frozen, validations = [], print = {} } = sheet;
  const shared_index = new Map();
  const cols = widths.map((width, i) =>
    `<col min="${i + 1}" max="${i + 1}" width="${width}" customWidth="1"/>`).join('');
  const data = rows.map((cells, i) => (cells === null ? ''
    : row_xml(i + 1, cells, strings, shared_index))).join('');
  const merges = merged.length === 0 ? ''
    : `<mergeCells count="${merged.length}">` +
      `${merged.map((range) => `<mergeCell ref="${range}"/>`).join('')}</mergeCells>`;
  return `${declaration}<worksheet ${namespaces}><sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>` +
    `<dimension ref="A1:${column_name(widths.length - 1)}${Math.max(rows.length, 1)}"/>` +
    `${view_xml(frozen, selected)}<sheetFormatPr defaultRowHeight="15"/>` +
    `<cols>${cols}</cols><sheetData>${data}</sheetData>${merges}` +
    `${validations_xml(validations)}${page_setup_xml(print)}</worksheet>`;
}

// Refuses a sheet's name that Excel would not take.
function check_name(name, names) {
  if (typeof name !== 'string' || name.length < 1 || name.length > 31 ||
      /[[\]:*?/\\]/.test(name) || /^'|'$/.test(name))
    throw new Error(`xlsx: ${JSON.stringify(name)} cannot name a sheet`);
  if (names.has(name.toLowerCase()))
    throw new Error(`xlsx: two sheets named ${JSON.stringify(name)}`);
  names.add(name.toLowerCase());
}

// ---- The package's other parts

const styles_xml = declaration + element('styleSheet', main_namespace,
  '<fonts count="3"><font><sz val="11"/><name val="Calibri"/></font>' +
  '<font><b/><sz val="11"/><name val="Calibri"/></font>' +
  '<font><b/><sz val="14"/><name val="Calibri"/></font></fonts>' +
  '<fills count="3"><fill><patternFill patternType="none"/></fill>' +
  '<fill><patternFill patternType="gray125"/></fill>' +
  '<fill><patternFill patternType="solid"><fgColor rgb="FFFFF2A8"/><bgColor indexed="64"/>' +
  '</patternFill></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  `<cellXfs count="${style_formats.length}">` +
  style_formats.map(([, font, fill, number, alignment]) => {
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
// prints, where not all of it, and the rows atop each page, as defined
// names; and the whole calculated again at load.
function workbook_xml(sheets) {
  const quoted = (name) => (/^[A-Za-z]+$/.test(name) ? name : `'${name.replace(/'/g, "''")}'`);
  const names = sheets.flatMap(({ name, print = {} }, i) => {
    const defined = (what, range) => `<definedName name="_xlnm.${what}" localSheetId="${i}">` +
      `${escaped(quoted(name))}!${range}</definedName>`;
    return [...(print.area === undefined ? [] : [defined('Print_Area', absolute(print.area))]),
            ...(print.titles === undefined ? []
              : [defined('Print_Titles', `$${print.titles[0]}:$${print.titles[1]}`)])];
  });
  return `${declaration}<workbook ${namespaces}><bookViews>` +
    '<workbookView activeTab="0"/></bookViews><sheets>' +
    sheets.map(({ name }, i) => `<sheet name="${escaped(name, true)}" sheetId="${i + 1}" ` +
                               `r:id="rId${i + 1}"/>`).join('') +
    `</sheets>${names.length === 0 ? '' : `<definedNames>${names.join('')}</definedNames>`}` +
    '<calcPr fullCalcOnLoad="1"/></workbook>';
}

// The document's properties: its title, and `date` as the day it was made
// and last changed.
function core_xml(title, date) {
  const when = date.toISOString().replace(/\.\d+Z$/, 'Z');
  const dated = (name) => `<dcterms:${name} xsi:type="dcterms:W3CDTF">${when}</dcterms:${name}>`;
  return `${declaration}<cp:coreProperties ` +
    'xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ' +
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" ' +
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    `<dc:title>${escaped(title)}</dc:title>${dated('created')}${dated('modified')}` +
    '</cp:coreProperties>';
}

// The parts of the package, [{ name, data }], in the order they are
// written.
function xlsx_parts({ title, date, sheets }) {
  if (sheets.length === 0)
    throw new Error('xlsx: a workbook without a sheet');
  const names = new Set();
  for (const { name } of sheets)
    check_name(name, names);
  const strings = new shared_strings();
  const worksheets = sheets.map((sheet, i) => [`xl/worksheets/sheet${i + 1}.xml`,
                                                sheet_xml(sheet, i === 0, strings)]);
  const encoder = new TextEncoder();
  return [
    ['[Content_Types].xml', content_types(sheets.length)],
    ['_rels/.rels', relationships([['rId1', 'officeDocument', 'xl/workbook.xml'],
                                   ['rId2', 'metadata/core-properties', 'docProps/core.xml']])],
    ['docProps/core.xml', core_xml(title, date)],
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

// The package's bytes (see the top of the file). Deflating is
// asynchronous, hence a promise, stored or not.
export async function make_xlsx({ stored = false, ...book }) {
  const parts = xlsx_parts(book);
  return stored ? zip_store(parts, book.date) : zip_deflate(parts, book.date);
}
