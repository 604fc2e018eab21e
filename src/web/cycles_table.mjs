// The table of the cycles of the run whose results are printed, a page of
// rows at a time (a thousand rows take a browser a fifth of a second to lay
// out), with controls for the pages before and after, and a note of which
// cycles it keeps and shows. A cycle's number opens it. A result that
// wrapped around is marked, with a note under the table. A table wider
// than its box scrolls in it, says so, and takes the focus, so that the
// keys scroll it.

import { text_element } from './dom_text.mjs';
import { count_text, number_text, reduced, results_wrapped, table_note, wrapped_note }
  from './step_wording.mjs';

// Rows shown at a time.
const page_rows = 100;

export class cycles_table {
  #body;
  #box;
  #drawn_rows;
  #earlier_page;
  #kept;
  #later_page;
  #left_out;
  #note;
  #page_end;
  #pages;
  #scrolls_note;
  #wrapped_note;

  // `elements`: the box that holds the table, its body, the box of the page
  // controls, the controls for the earlier and the later page, the note of
  // the cycles kept, and the notes that say the table scrolls and what its
  // marks mean. `open(number)` opens cycle `number`.
  constructor({ box, body, pages, earlier, later, note, scrolls, wrapped }, open) {
    this.#box = box;
    this.#body = body;
    this.#pages = pages;
    this.#note = note;
    this.#scrolls_note = scrolls;
    this.#wrapped_note = wrapped;
    this.#earlier_page = earlier;
    this.#later_page = later;
    this.#drawn_rows = []; // the cycles in the table, oldest first
    this.#page_end = null; // the last cycle of the page shown, if not the last page
    this.#kept = []; // the cycles kept whose results are printed, as last drawn
    this.#left_out = 0;
    earlier.addEventListener('click', () => this.#turn_page(-1));
    later.addEventListener('click', () => this.#turn_page(1));
    body.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-cycle]');
      if (button !== null)
        open(Number(button.dataset.cycle));
    });
    // Whether the table is wider or taller than its box, once laid out:
    // measured then, not as rows are drawn, which would lay the page out
    // once more.
    const resized = new ResizeObserver(() => this.#note_scrolling());
    resized.observe(body);
    resized.observe(box);
  }

  // Says whether the table scrolls sideways; lets the keys scroll it when
  // it scrolls either way.
  #note_scrolling() {
    const box = this.#box;
    const sideways = !box.hidden && box.scrollWidth > box.clientWidth + 1;
    this.#scrolls_note.hidden = !sideways;
    if (sideways || box.scrollHeight > box.clientHeight + 1)
      box.tabIndex = 0;
    else
      box.removeAttribute('tabindex');
  }

  // A new run: no rows.
  clear() {
    this.#body.replaceChildren();
    this.#drawn_rows = [];
    this.#page_end = null;
    this.#kept = [];
    this.draw([], 0);
  }

  // Draws `kept`, the finished cycles kept, oldest first, `left_out` cycles
  // having been dropped before them: the last page, which gains the rows of
  // new cycles and loses its oldest, unless the reader has turned to an
  // earlier one.
  draw(kept, left_out) {
    this.#kept = kept;
    this.#left_out = left_out;
    const numbers = kept.map((cycle) => cycle.number);
    const last = this.#page_end === null ? kept.length
      : Math.max(Math.min(numbers.indexOf(this.#page_end) + 1, kept.length),
                 Math.min(page_rows, kept.length));
    const page = kept.slice(Math.max(0, last - page_rows), last);
    while (this.#drawn_rows.length > 0 && this.#drawn_rows[0] < (page[0]?.number ?? Infinity)) {
      this.#drawn_rows.shift();
      this.#body.firstElementChild.remove();
    }
    if (this.#drawn_rows.length > 0 && (this.#drawn_rows.at(-1) > (page.at(-1)?.number ?? 0) ||
                                       this.#drawn_rows[0] > page[0].number)) {
      this.#drawn_rows = [];
      this.#body.replaceChildren();
    }
    const last_drawn = this.#drawn_rows.at(-1) ?? 0;
    const rows = [];
    for (const cycle of page) {
      if (cycle.number <= last_drawn)
        continue;
      this.#drawn_rows.push(cycle.number);
      rows.push(row_of(cycle));
    }
    this.#body.append(...rows);
    this.#box.hidden = this.#drawn_rows.length === 0;
    const paged = kept.length > page_rows;
    this.#pages.hidden = !paged;
    this.#earlier_page.setAttribute('aria-disabled', `${!paged || page[0] === kept[0]}`);
    this.#later_page.setAttribute('aria-disabled', `${!paged || page.at(-1) === kept.at(-1)}`);
    const text = table_note(kept, left_out,
                            paged ? [page[0].number, page.at(-1).number] : null);
    this.#note.hidden = text === '';
    this.#note.textContent = text;
    this.#wrapped_note.hidden = this.#body.querySelector('tr.wrapped') === null;
    this.#wrapped_note.textContent = wrapped_note;
  }

  // Turns the table to the page before (-1) or after (1) the one shown.
  #turn_page(way) {
    const kept = this.#kept;
    if (kept.length === 0 || this.#drawn_rows.length === 0)
      return;
    const at = kept.findIndex((cycle) => cycle.number === this.#drawn_rows.at(-1));
    const end = Math.max(page_rows, Math.min(kept.length, at + 1 + way * page_rows));
    this.#page_end = end >= kept.length ? null : kept[end - 1].number;
    this.draw(kept, this.#left_out);
  }
}

function row_of(cycle) {
  const row = document.createElement('tr');
  const head = document.createElement('th');
  head.scope = 'row';
  const open = text_element('button', count_text(cycle.number));
  open.type = 'button';
  open.dataset.cycle = `${cycle.number}`;
  open.setAttribute('aria-label', `Mostra il ciclo ${count_text(cycle.number)}`);
  head.append(open);
  row.append(head, ...[cycle.b, cycle.k].map((value) => text_element('td', number_text(value))));
  // A result that wrapped around is marked, and said to be reduced.
  const wrapped = results_wrapped(cycle);
  cycle.results.forEach((value, i) => {
    const cell = text_element('td', value === null ? '' : number_text(value));
    if (wrapped[i]) {
      const mark = text_element('span', '*', 'wrapped-mark');
      mark.setAttribute('aria-hidden', 'true');
      const said = document.createElement('span');
      said.className = 'visually-hidden';
      said.textContent = ` (${reduced})`;
      cell.append(mark, said);
      row.classList.add('wrapped');
    }
    row.append(cell);
  });
  return row;
}
