// The picture of memory at a step (step_picture.mjs says what it shows),
// drawn in SVG: the box of each cell in the frame of the global variables,
// with its name, its address and its value; the value a step replaced,
// struck through beside it; and while c runs, its frame below, with the
// box of its parameter holding an address and an arrow from it to the box
// of the cell at that address. The picture keeps its size at every step,
// so that nothing below it moves as c's frame comes and goes. It is one
// image for a screen reader, named in words (step_wording.mjs).

import { address_text, number_text, picture_label } from './step_wording.mjs';

const svg_ns = 'http://www.w3.org/2000/svg';

// The picture's geometry, in the units of its viewBox (CSS pixels at 340
// px wide).
const width = 340;
const row_top = 30; // of the first cell's row
const row_height = 48;
const box = { x: 100, width: 134, height: 30 }; // a value's box, in its row
const was_x = 244; // the value replaced, after the box
const globals_height = row_top + 3 * row_height + 6;
const call_top = globals_height + 22; // c's frame
const call_height = 76;
const height = call_top + call_height + 2;
const dot_x = box.x + box.width - 10; // where the arrow starts, in the parameter's box
// How long the arrow takes to be drawn: less than 300 ms.
const arrow_ms = 200;

// An SVG element `tag` with `attributes`, in `parent` if given.
function svg(tag, attributes = {}, parent = null) {
  const made = document.createElementNS(svg_ns, tag);
  for (const [name, value] of Object.entries(attributes))
    made.setAttribute(name, `${value}`);
  parent?.append(made);
  return made;
}

// A text of the picture, at `x`, `y`, with `class_name`.
function label(parent, x, y, class_name, text = '') {
  const made = svg('text', { x, y, class: class_name }, parent);
  made.textContent = text;
  return made;
}

export class picture_view {
  #arrow;
  #call;
  #call_box;
  #call_value;
  #idle;
  #note;
  #rows;
  #svg;

  // `container`: the element the picture is drawn in.
  constructor(container) {
    this.#svg = svg('svg', { viewBox: `0 0 ${width} ${height}`, role: 'img', class: 'picture' });
    container.replaceChildren(this.#svg);
    const globals = svg('g', { class: 'frame' }, this.#svg);
    svg('rect', { x: 1, y: 1, width: width - 2, height: globals_height, rx: 6,
                  class: 'frame-edge' }, globals);
    label(globals, 10, 19, 'frame-name', 'variabili globali');
    this.#rows = [0, 1, 2].map((i) => {
      const top = row_top + i * row_height;
      const row = svg('g', { class: 'cell' }, globals);
      return {
        row,
        name: label(row, 12, top + 19, 'cell-name'),
        address: label(row, 12, top + 36, 'cell-address'),
        box: svg('rect', { x: box.x, y: top + 4, width: box.width, height: box.height, rx: 3,
                           class: 'value-box' }, row),
        value: label(row, box.x + box.width / 2, top + 25, 'value'),
        under: label(row, box.x + 4, top + 46, 'value-note'),
        was: label(row, was_x, top + 25, 'was'),
        was_note: label(row, was_x, top + 46, 'value-note was-note'),
        top,
      };
    });
    // Where c's frame comes, while c does not run.
    this.#idle = svg('g', { class: 'idle' }, this.#svg);
    svg('rect', { x: 1, y: call_top, width: width - 2, height: call_height, rx: 6,
                  class: 'idle-edge' }, this.#idle);
    label(this.#idle, 12, call_top + 44, 'idle-note', 'c non è in esecuzione');
    this.#call = svg('g', { class: 'frame call' }, this.#svg);
    svg('rect', { x: 1, y: call_top, width: width - 2, height: call_height, rx: 6,
                  class: 'frame-edge' }, this.#call);
    label(this.#call, 10, call_top + 18, 'frame-name', 'c');
    label(this.#call, 12, call_top + 50, 'cell-name', 'x');
    this.#call_box = svg('rect', { x: box.x, y: call_top + 30, width: box.width,
                                   height: box.height, rx: 3, class: 'value-box' }, this.#call);
    this.#call_value = label(this.#call, box.x + 10, call_top + 51, 'value pointer');
    svg('circle', { cx: dot_x, cy: call_top + 45, r: 4, class: 'arrow-dot' }, this.#call);
    this.#arrow = svg('path', { class: 'arrow', 'marker-end': 'url(#arrowhead)' }, this.#svg);
    const marker = svg('marker', { id: 'arrowhead', viewBox: '0 0 10 10', refX: 9, refY: 5,
                                   markerWidth: 8, markerHeight: 8, orient: 'auto-start-reverse' },
                       svg('defs', {}, this.#svg));
    svg('path', { d: 'M 0 0 L 10 5 L 0 10 z', class: 'arrowhead' }, marker);
    // At a reply refused, in place of c's frame.
    this.#note = svg('g', { class: 'off' }, this.#svg);
    label(this.#note, 12, call_top + 32, 'picture-note', 'Risposta rifiutata:');
    label(this.#note, 12, call_top + 52, 'picture-note', 'nessuna cella cambia.');
  }

  // Draws `picture` (see step_picture.mjs).
  draw(picture) {
    picture.cells.forEach((cell, i) => this.#draw_cell(this.#rows[i], cell));
    const { call } = picture;
    this.#call.classList.toggle('off', call === null);
    this.#idle.classList.toggle('off', call !== null || picture.refusal !== null);
    this.#note.classList.toggle('off', picture.refusal === null);
    const target = call === null ? null : this.#rows[call.target] ?? null;
    if (call !== null)
      this.#call_value.textContent = address_text(call.holds);
    this.#arrow.classList.toggle('off', target === null);
    if (target !== null) {
      // Straight up from the dot in the parameter's box into the bottom
      // of the target's box; drawn afresh, so that it moves in, quickly,
      // unless the reader asks for less motion.
      const to = target.top + 4 + box.height - 2;
      this.#arrow.setAttribute('d', `M ${dot_x} ${call_top + 41} V ${to}`);
      for (const running of this.#arrow.getAnimations())
        running.cancel();
      if (!matchMedia('(prefers-reduced-motion: reduce)').matches) {
        this.#arrow.animate([{ strokeDashoffset: 100 }, { strokeDashoffset: 0 }],
                            { duration: arrow_ms, easing: 'ease-out' });
      }
    }
    this.#svg.setAttribute('aria-label', picture_label(picture));
  }

  // The row `row` showing `cell`.
  #draw_cell(row, cell) {
    row.name.textContent = cell.name;
    row.address.textContent = cell.address === null ? '' : address_text(cell.address);
    row.value.textContent = cell.hidden ? '?' : cell.value === null ? '–' : number_text(cell.value);
    row.row.classList.toggle('changed', cell.changed);
    row.row.classList.toggle('read', cell.read);
    row.row.classList.toggle('unset', cell.value === null && !cell.hidden);
    row.row.classList.toggle('asked', cell.hidden === true);
    row.was.textContent = cell.was === null ? '' : number_text(cell.was);
    row.was_note.textContent = cell.read && cell.was !== null ? 'letto da c' : '';
    row.under.textContent = cell.wrapped ? 'ridotto a 32 bit'
      : cell.read && !cell.hidden ? 'scritto da c' : '';
  }
}
