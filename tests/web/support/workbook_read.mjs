// Reads a workbook (.xlsx) as the tests need it, from its XML, apart from
// src/web/xlsx_package.mjs, which writes it: its sheets by name, in order,
// each with its cells (a shared formula written out for each cell it fills,
// as a spreadsheet shows it), its columns' widths, merged ranges, frozen
// pane, data validations, page setup and XML; the shared strings; the cell
// styles as they look; the defined names; the title.
import assert from 'node:assert/strict';

import { zip_texts } from './zip_read.mjs';

// `text` of XML with its five entities replaced.
export function unescaped(text) {
  return text.replace(/&(lt|gt|quot|apos|amp);/g,
                      (_, name) => ({ lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' })[name]);
}

// The attributes of an element's start tag, by name.
function attributes(tag) {
  return Object.fromEntries([...tag.matchAll(/([A-Za-z:]+)="([^"]*)"/g)]
    .map(([, name, value]) => [name, unescaped(value)]));
}

// `formula` moved down `rows` rows, as a formula copied down a column is:
// every reference (all are relative) to a row that many further, text in
// quotes left alone.
export function moved_down(formula, rows) {
  const move = (_, column, row) => `${column}${Number(row) + rows}`;
  return formula.split(/("[^"]*")/)
    .map((part, i) => (i % 2 === 1 ? part : part.replace(/\b([A-Z]{1,3})([0-9]+)\b/g, move)))
    .join('');
}

// The column and row of a reference such as "AB12": [column from 0, row from 1].
export function position(ref) {
  const [, letters, row] = ref.match(/^([A-Z]+)([0-9]+)$/);
  const column = [...letters].reduce((n, letter) => n * 26 + letter.charCodeAt(0) - 64, 0) - 1;
  return [column, Number(row)];
}

// The cells of a worksheet's XML, by reference: { type (the attribute t,
// or 'n'), style, value (a number, or a text: a shared string's, or a
// formula's of type str), formula (as the cell shows it), master (the
// shared formula's text as written, and its row) }.
function sheet_cells(xml, strings) {
  const cells = {};
  const masters = {};
  for (const [, tag, body] of xml.matchAll(/<c( [^>]*)>(.*?)<\/c>/g)) {
    const { r: ref, t: type = 'n', s } = attributes(tag);
    assert.ok(ref !== undefined, 'a cell without its reference');
    const v = body.match(/<v>(.*?)<\/v>/)?.[1];
    const raw = v === undefined ? undefined : unescaped(v);
    const value = type === 's' ? strings[Number(raw)] : type === 'str' ? raw
      : raw === undefined ? undefined : Number(raw);
    const cell = { type, style: Number(s ?? 0), value };
    const f = body.match(/<f( [^>]*)?(?:\/>|>(.*?)<\/f>)/);
    if (f !== null) {
      const { t, si } = attributes(f[1] ?? '');
      const row = position(ref)[1];
      if (t === 'shared' && f[2] !== undefined)
        masters[si] = { text: unescaped(f[2]), row };
      if (t === 'shared') {
        const master = masters[si];
        assert.ok(master !== undefined, `${ref} names shared formula ${si} before its first cell`);
        cell.formula = moved_down(master.text, row - master.row);
        cell.master = master;
      } else {
        cell.formula = unescaped(f[2]);
      }
    }
    cells[ref] = cell;
  }
  return cells;
}

// The cell styles of styles.xml, by number, each as it looks: { wrap,
// indent, horizontal, vertical, bold, size, fill (the colour of a solid
// fill, or null), format (the number format's id) }.
function cell_styles(xml) {
  const list = (name) => xml.match(new RegExp(`<${name}s [^>]*>(.*?)</${name}s>`))[1];
  const fonts = [...list('font').matchAll(/<font>(.*?)<\/font>/g)].map(([, font]) => ({
    bold: /<b\/>/.test(font), size: Number(font.match(/<sz val="([^"]*)"/)[1]),
  }));
  const fills = [...list('fill').matchAll(/<fill>(.*?)<\/fill>/g)].map(([, fill]) =>
    (/patternType="solid"/.test(fill) ? fill.match(/<fgColor rgb="([^"]*)"/)[1] : null));
  const formats = list('cellXf').matchAll(/<xf ([^>]*?)(?:\/>|>(.*?)<\/xf>)/g);
  return [...formats].map(([, tag, inner]) => {
    const { fontId, fillId, numFmtId } = attributes(tag);
    const alignment = attributes(inner?.match(/<alignment ([^>]*)\/>/)?.[1] ?? '');
    return { wrap: alignment.wrapText === '1', indent: Number(alignment.indent ?? 0),
             horizontal: alignment.horizontal ?? 'general',
             vertical: alignment.vertical ?? 'bottom', ...fonts[Number(fontId)], fill: fills[Number(fillId)], format: Number(numFmtId) };
  });
}

// The frozen pane of a worksheet's XML, { columns, rows }, or null.
function frozen_pane(xml) {
  const pane = attributes(xml.match(/<pane ([^>]*)\/>/)?.[1] ?? '');
  return pane.state === 'frozen'
    ? { columns: Number(pane.xSplit ?? 0), rows: Number(pane.ySplit ?? 0) } : null;
}

// The data validations of a worksheet's XML: [{ ...its attributes,
// formula1, formula2 }].
function data_validations(xml) {
  return [...xml.matchAll(/<dataValidation ([^>]*)>(.*?)<\/dataValidation>/g)]
    .map(([, tag, body]) => ({
      ...attributes(tag),
      formula1: unescaped(body.match(/<formula1>(.*?)<\/formula1>/)?.[1] ?? ''),
      formula2: unescaped(body.match(/<formula2>(.*?)<\/formula2>/)?.[1] ?? ''),
    }));
}

// The workbook in `bytes`: { texts (each part's), title, strings, styles
// (see cell_styles), sheets: [{ name, xml, cells, widths (by column from
// 0), merged, frozen, validations, setup (the attributes of pageSetup and
// printOptions) }], names (the defined names: [{ name, sheet, text }]) };
// sheet(name) finds one.
export function read_workbook(bytes) {
  const texts = zip_texts(bytes);
  const strings = [...(texts['xl/sharedStrings.xml'] ?? '').matchAll(/<si>(.*?)<\/si>/gs)]
    .map(([, item]) => unescaped([...item.matchAll(/<t[^>]*>(.*?)<\/t>/gs)].map((m) => m[1])
      .join('')));
  const styles = cell_styles(texts['xl/styles.xml']);
  const targets = Object.fromEntries([...texts['xl/_rels/workbook.xml.rels']
    .matchAll(/<Relationship ([^>]*)\/>/g)].map(([, tag]) => {
    const { Id, Target } = attributes(tag);
    return [Id, `xl/${Target}`];
  }));
  const workbook = texts['xl/workbook.xml'];
  const sheets = [...workbook.matchAll(/<sheet ([^>]*)\/>/g)].map(([, tag]) => {
    const { name, 'r:id': id } = attributes(tag);
    const xml = texts[targets[id]];
    assert.ok(xml !== undefined, `no part for the sheet ${name}`);
    const widths = [];
    for (const [, col] of xml.matchAll(/<col ([^>]*)\/>/g)) {
      const { min, max, width } = attributes(col);
      for (let i = Number(min); i <= Number(max); ++i)
        widths[i - 1] = Number(width);
    }
    const setup = ['pageSetup', 'printOptions'].map((tag) =>
      attributes(xml.match(new RegExp(`<${tag} ([^>]*)/>`))?.[1] ?? ''));
    return { name, xml, cells: sheet_cells(xml, strings), widths,
             merged: [...xml.matchAll(/<mergeCell ref="([^"]*)"\/>/g)].map((m) => m[1]),
             frozen: frozen_pane(xml), validations: data_validations(xml),
             setup: { ...setup[0], ...setup[1] } };
  });
  const names = [...workbook.matchAll(/<definedName ([^>]*)>(.*?)<\/definedName>/g)]
    .map(([, tag, text]) => {
      const { name, localSheetId } = attributes(tag);
      return { name, sheet: sheets[Number(localSheetId)]?.name, text: unescaped(text) };
    });
  const title = unescaped(texts['docProps/core.xml'].match(/<dc:title>(.*?)<\/dc:title>/)[1]);
  return { texts, title, strings, styles, sheets, names,
           sheet: (name) => sheets.find((s) => s.name === name) };
}
