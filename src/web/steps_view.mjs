// The step view: a cycle of the run as the program made it, one step at a
// time (the cells with their addresses and values, the instruction being
// evaluated, each step in words), the two instructions written out with
// their values, the what-ifs, and the table of the cycles kept, from which
// any can be opened. It writes to the page only at a frame, and only while
// it is open; the step moved to is told to a screen reader.

import { address_text, cells_at, cycle_steps, expression_at, instructions, number_text,
         step_text, what_ifs } from './steps_model.mjs';

const element = (id) => document.getElementById(id);

// Rows of the table of cycles shown at a time.
const table_page_rows = 100;

// An element `tag` holding `text`, with `class_name` if given.
function text_element(tag, text, class_name) {
  const made = document.createElement(tag);
  made.textContent = text;
  if (class_name !== undefined)
    made.className = class_name;
  return made;
}

export class steps_view {
  // `frame`: the page's frame work (frames.mjs), asked for when the view
  // has something to draw.
  constructor(frame) {
    this.frame = frame;
    this.details = element('steps');
    this.count_label = element('steps-count');
    this.empty = element('steps-empty');
    this.view = element('cycle-view');
    this.title = element('cycle-title');
    this.written = element('cycle-instructions');
    this.cells = element('cells').tBodies[0];
    this.cells_caption = element('cells-caption');
    this.expression = element('expression');
    this.list = element('step-list');
    this.what_ifs = element('what-ifs');
    this.table_box = element('cycles-box');
    this.table = element('cycles').tBodies[0];
    this.table_note = element('cycles-note');
    this.told = element('step-told');

    this.recorder = null; // of the run shown
    this.cycle = null; // the cycle shown
    this.steps = [];
    this.step = 0;
    this.pinned = false; // a cycle chosen by the reader, kept when others come
    this.changed = false; // cycles came since the view was drawn
    this.table_changed = false;
    this.drawn_rows = []; // the cycles in the table, oldest first
    this.table_page_end = null; // the last cycle of the page shown, if not the last page
    this.table_pages = element('cycles-pages');
    this.earlier_page = element('cycles-earlier');
    this.later_page = element('cycles-later');
    this.earlier_page.addEventListener('click', () => this.turn_table_page(-1));
    this.later_page.addEventListener('click', () => this.turn_table_page(1));

    this.details.addEventListener('toggle', () => {
      if (this.details.open)
        this.request(true);
    });
    const moves = { 'step-first': () => 0, 'step-back': () => this.step - 1,
                    'step-next': () => this.step + 1, 'step-last': () => this.steps.length - 1 };
    for (const [id, to] of Object.entries(moves))
      element(id).addEventListener('click', () => this.move_to(to()));
    this.view.addEventListener('keydown', (event) => this.key(event));
    this.table.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-cycle]');
      if (button !== null)
        this.open_cycle(Number(button.dataset.cycle));
    });
  }

  // A new run: its cycles replace those shown.
  start(recorder) {
    this.recorder = recorder;
    this.cycle = null;
    this.pinned = false;
    this.table.replaceChildren();
    this.drawn_rows = [];
    this.table_page_end = null;
    this.request(true);
  }

  // A cycle of the run came, or its continue reply did: drawn at the next
  // frame at which the program waits or the run ends (see draw()).
  cycle_done() {
    this.changed = true;
    this.table_changed = true;
  }

  // Asks for a frame; with `now`, even while the program runs.
  request(now) {
    if (now)
      this.changed = true;
    this.frame.request();
  }

  // At a frame: brings the view up to date if it is open. While the program
  // runs through replies typed ahead, only the count changes; the rest is
  // drawn once it waits or ends (`settled`).
  draw(settled) {
    const recorder = this.recorder;
    if (recorder === null)
      return;
    this.count_label.textContent = recorder.count === 0 ? ''
      : ` (${recorder.count === 1 ? '1 ciclo' : `${recorder.count} cicli`})`;
    if (!this.details.open || !(settled || this.cycle === null) || !this.changed)
      return;
    this.changed = false;
    if (!this.pinned)
      this.show_latest();
    if (settled && (this.table_changed || this.drawn_rows.length === 0)) {
      this.table_changed = false;
      this.draw_table();
    }
  }

  // Shows the last cycle whose results are printed: from its first step
  // when it is new, at the same step when it has changed since.
  show_latest() {
    const latest = this.recorder.cycle(this.recorder.count);
    const shown = this.cycle;
    if (latest === null || latest.results[1] === null)
      return;
    if (shown === null || latest.number !== shown.number)
      this.show_cycle(latest, 0);
    else if (latest.updates !== shown.updates)
      this.show_cycle(latest, this.step);
  }

  open_cycle(number) {
    const cycle = this.recorder?.cycle(number) ?? null;
    if (cycle === null)
      return;
    this.pinned = number !== this.recorder.count;
    this.show_cycle(cycle, 0);
    this.tell();
    element('step-next').focus();
  }

  key(event) {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey)
      return;
    const moves = { ArrowLeft: this.step - 1, ArrowRight: this.step + 1, Home: 0,
                    End: this.steps.length - 1 };
    if (!(event.key in moves) || event.target.closest('input'))
      return;
    event.preventDefault();
    this.move_to(moves[event.key]);
  }

  move_to(step) {
    if (this.cycle === null)
      return;
    const to = Math.max(0, Math.min(this.steps.length - 1, step));
    this.show_step(to);
    this.tell();
  }

  // Tells a screen reader the step moved to, politely, in place of the last.
  tell() {
    this.told.textContent = `Passo ${this.step + 1} di ${this.steps.length}. ` +
                            step_text(this.cycle, this.steps, this.step);
  }

  // Shows `cycle`, at step `step`.
  show_cycle(cycle, step) {
    this.cycle = cycle;
    this.steps = cycle_steps(cycle);
    this.empty.hidden = true;
    this.view.hidden = false;
    this.title.textContent = `Ciclo ${cycle.number}: B = ${number_text(cycle.b)}, ` +
                             `K = ${cycle.k === null ? '?' : number_text(cycle.k)}`;
    this.draw_instructions();
    this.list.replaceChildren(...this.steps.map((_, i) =>
      text_element('li', step_text(cycle, this.steps, i))));
    this.show_step(Math.min(step, this.steps.length - 1));
  }

  // The two instructions written out, and the what-ifs.
  draw_instructions() {
    const rows = [];
    instructions(this.cycle).forEach((written, i) => {
      if (written === null)
        return;
      // Lines break only between the code, its values and its result.
      const line = document.createElement('dd');
      line.append(text_element('span', written.code), ' ',
                  text_element('span', `= ${written.values}`));
      if (written.result !== null)
        line.append(' ', text_element('span', `= ${number_text(written.result)}`));
      rows.push(text_element('dt', `Istruzione ${i + 1}`), line);
    });
    this.written.replaceChildren(...rows);
    const ifs = what_ifs(this.cycle);
    if (ifs === null) {
      this.what_ifs.replaceChildren();
      return;
    }
    const [first, second] = ifs.no_side_effect;
    this.what_ifs.replaceChildren(
      text_element('li', 'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine ' +
                   `(prima quella a destra): ${ifs.other_order.values} = ` +
                   `${number_text(ifs.other_order.result)}.`),
      text_element('li', 'Se c restituisse il doppio senza cambiare B: istruzione 1 = ' +
                   `${first.values} = ${number_text(first.result)}; istruzione 2 = ` +
                   `${second.values} = ${number_text(second.result)}.`));
  }

  // Moves the marks to step `step`: the list's current item, the cells as
  // they were then, and the instruction as far as it was evaluated.
  show_step(step) {
    this.step = step;
    [...this.list.children].forEach((item, i) => {
      if (i === step)
        item.setAttribute('aria-current', 'step');
      else
        item.removeAttribute('aria-current');
    });
    this.cells_caption.textContent = `Le celle al passo ${step + 1} di ${this.steps.length}`;
    this.cells.replaceChildren(...cells_at(this.cycle, this.steps, step).map((cell) => {
      const row = document.createElement('tr');
      if (cell.name === 'B')
        row.className = 'doubled';
      if (cell.changed)
        row.classList.add('changed');
      const name = text_element('th', cell.name);
      name.scope = 'row';
      const value = text_element('td', cell.value === null ? '–' : number_text(cell.value));
      if (cell.changed && cell.was !== null && cell.was !== cell.value)
        value.append(text_element('span', ` (era ${number_text(cell.was)})`, 'was'));
      row.append(name, text_element('td', cell.cell === null ? '' : address_text(cell.cell)),
                 value);
      return row;
    }));
    const parts = expression_at(this.cycle, this.steps, step);
    if (parts === null) {
      this.expression.replaceChildren();
    } else {
      // Lines break around the calls, never inside one or inside (K − 1).
      const label = `Istruzione ${this.steps[step].instruction + 1}: `;
      this.expression.replaceChildren(label, ...parts.flatMap(({ text, current }) =>
        (current ? [text_element('mark', text)]
          : text.split(/(\(K − 1\)|c\(&B\))/).map((piece, i) =>
            (i % 2 === 1 ? text_element('span', piece) : piece)))));
    }
    // Not `disabled`: a control that has the focus would lose it.
    const at_end = step === this.steps.length - 1;
    for (const [id, off] of [['step-first', step === 0], ['step-back', step === 0],
                             ['step-next', at_end], ['step-last', at_end]])
      element(id).setAttribute('aria-disabled', `${off}`);
  }

  // The table of the cycles kept, a page of rows at a time (a thousand rows
  // take a browser a fifth of a second to lay out): the last page, which
  // gains the rows of new cycles and loses its oldest, unless the reader has
  // turned to an earlier one; and a note of which cycles are kept.
  draw_table() {
    const kept = this.printed_cycles();
    const numbers = kept.map((cycle) => cycle.number);
    const last = this.table_page_end === null ? kept.length
      : Math.max(Math.min(numbers.indexOf(this.table_page_end) + 1, kept.length),
                 Math.min(table_page_rows, kept.length));
    const page = kept.slice(Math.max(0, last - table_page_rows), last);
    while (this.drawn_rows.length > 0 && this.drawn_rows[0] < (page[0]?.number ?? Infinity)) {
      this.drawn_rows.shift();
      this.table.firstElementChild.remove();
    }
    if (this.drawn_rows.length > 0 && (this.drawn_rows.at(-1) > (page.at(-1)?.number ?? 0) ||
                                       this.drawn_rows[0] > page[0].number)) {
      this.drawn_rows = [];
      this.table.replaceChildren();
    }
    const last_drawn = this.drawn_rows.at(-1) ?? 0;
    const rows = [];
    for (const cycle of page) {
      if (cycle.number <= last_drawn)
        continue;
      this.drawn_rows.push(cycle.number);
      rows.push(this.table_row(cycle));
    }
    this.table.append(...rows);
    this.table_box.hidden = this.drawn_rows.length === 0;
    const paged = kept.length > table_page_rows;
    this.table_pages.hidden = !paged;
    this.earlier_page.setAttribute('aria-disabled', `${!paged || page[0] === kept[0]}`);
    this.later_page.setAttribute('aria-disabled', `${!paged || page.at(-1) === kept.at(-1)}`);
    this.draw_table_note(kept, page);
  }

  // The cycles kept whose results are both printed: those the table shows.
  printed_cycles() {
    return this.recorder.kept().filter((cycle) => cycle.results[1] !== null);
  }

  // Turns the table to the page before (-1) or after (1) the one shown.
  turn_table_page(way) {
    const kept = this.printed_cycles();
    if (kept.length === 0 || this.drawn_rows.length === 0)
      return;
    const at = kept.findIndex((cycle) => cycle.number === this.drawn_rows.at(-1));
    const end = Math.max(table_page_rows, Math.min(kept.length, at + 1 + way * table_page_rows));
    this.table_page_end = end >= kept.length ? null : kept[end - 1].number;
    this.draw_table();
  }

  draw_table_note(kept, page) {
    const left_out = this.recorder.count - kept.length;
    const parts = [];
    if (left_out > 0 && kept.length > 0) {
      parts.push(`Sono tenuti gli ultimi ${kept.length} cicli, dal ${kept[0].number} al ` +
                 `${kept.at(-1).number}; i ${left_out} prima non sono più mostrati.`);
    }
    if (kept.length > table_page_rows)
      parts.push(`La tabella mostra i cicli dal ${page[0].number} al ${page.at(-1).number}.`);
    this.table_note.hidden = parts.length === 0;
    this.table_note.textContent = parts.join(' ');
  }

  table_row(cycle) {
    const row = document.createElement('tr');
    const head = document.createElement('th');
    head.scope = 'row';
    const open = text_element('button', `${cycle.number}`);
    open.type = 'button';
    open.dataset.cycle = `${cycle.number}`;
    open.setAttribute('aria-label', `Mostra il ciclo ${cycle.number}`);
    head.append(open);
    row.append(head, ...[cycle.b, cycle.k, ...cycle.results].map(
      (value) => text_element('td', value === null ? '' : number_text(value))));
    return row;
  }
}
