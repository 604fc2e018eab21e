// One cycle of the run as the program made it, one step at a time: the two
// instructions written out, the cells with their addresses and values as
// they were at the step, the instruction evaluated as far as the step, the
// step in a sentence beside the controls that move to another, every step
// in a list, and the what-ifs. The step moved to is told to a screen
// reader, in words.

import { cells_at } from './step_derived.mjs';
import { address_note, address_text, cells_caption, cycle_title, expression_parts,
         instruction_lines, left_out_note, number_text, step_text, step_told,
         what_if_lines } from './step_wording.mjs';

// An element `tag` holding `text`, with `class_name` if given.
function text_element(tag, text, class_name) {
  const made = document.createElement(tag);
  made.textContent = text;
  if (class_name !== undefined)
    made.className = class_name;
  return made;
}

// The moves of the keys and of the controls, from step `step` of `count`.
const key_moves = { Home: () => 0, End: (step, count) => count - 1,
                    ArrowLeft: (step) => step - 1, ArrowRight: (step) => step + 1 };

export class cycle_view {
  #tell_reader;

  // `elements`: the view's section, its title, the instructions' list, the
  // cells' table, its caption and the note on the address, the expression,
  // the step's sentence, what holds it with the controls, the four controls (first, back, next, last), the
  // list of steps, its note on steps left out, and the what-ifs' list.
  // `tell(text)` tells a screen reader.
  constructor(elements, tell) {
    this.elements = elements;
    this.#tell_reader = tell;
    this.cycle = null;
    this.step = 0;
    const { first, back, next, last } = elements.controls;
    const list = elements.list;
    const moves = [[first, () => 0], [back, () => this.step - 1], [next, () => this.step + 1],
                   [last, () => this.cycle.steps.length - 1]];
    for (const [control, to] of moves)
      control.addEventListener('click', () => this.#move_to(to()));
    // A step of the list, clicked or chosen with Enter, is the one shown.
    // Only the current step is a stop of the Tab key.
    const choose = (event) => {
      const item = event.target.closest('li');
      if (item === null || this.cycle === null)
        return;
      this.#move_to([...list.children].indexOf(item));
      item.focus({ preventScroll: true });
    };
    list.addEventListener('click', choose);
    list.addEventListener('keydown', (event) => {
      if (event.key === 'Enter')
        choose(event);
    });
  }

  // Moves by a key pressed anywhere in the step view, if it is a step key;
  // returns whether it was.
  key(event) {
    const move = key_moves[event.key];
    if (this.cycle === null || move === undefined || event.altKey || event.ctrlKey ||
        event.metaKey || event.shiftKey)
      return false;
    this.#move_to(move(this.step, this.cycle.steps.length));
    return true;
  }

  #move_to(step) {
    if (this.cycle === null)
      return;
    this.#show_step(Math.max(0, Math.min(this.cycle.steps.length - 1, step)));
    this.tell();
    // The step's sentence and the controls, where the step moved to: in
    // view, and the page moves only if they were not.
    this.elements.here.scrollIntoView({ block: 'nearest' });
  }

  // Tells a screen reader the step shown; with the cycle first, with
  // `with_cycle`.
  tell(with_cycle = false) {
    if (this.cycle === null)
      return;
    this.#tell_reader(step_told(this.cycle, this.step, with_cycle));
  }

  // Shows `cycle`, at step `step`.
  show(cycle, step) {
    const elements = this.elements;
    this.cycle = cycle;
    elements.section.hidden = false;
    elements.title.textContent = cycle_title(cycle);
    this.#draw_instructions();
    elements.list.replaceChildren(...cycle.steps.map((_, i) =>
      text_element('li', step_text(cycle, i))));
    elements.left_out.hidden = cycle.left_out === 0;
    elements.left_out.textContent = left_out_note(cycle.left_out);
    const b = cycle.calls.flat()[0];
    elements.address.hidden = b === undefined;
    elements.address.textContent = b === undefined ? '' : address_note(b.cell);
    this.#show_step(Math.min(step, cycle.steps.length - 1));
  }

  // The two instructions written out, and the what-ifs.
  #draw_instructions() {
    const rows = [];
    instruction_lines(this.cycle).forEach((line, i) => {
      if (line === null)
        return;
      // Lines break only between the code, its values and its result.
      const written = document.createElement('dd');
      written.append(text_element('code', line.code), ' ', text_element('span', line.values));
      if (line.result !== null)
        written.append(' ', text_element('span', line.result));
      rows.push(text_element('dt', `Istruzione ${i + 1}`), written);
    });
    this.elements.instructions.replaceChildren(...rows);
    const ifs = what_if_lines(this.cycle);
    this.elements.what_ifs.replaceChildren(...(ifs ?? []).map((line) =>
      text_element('li', line)));
  }

  // Moves the marks to step `step`: the list's current item, the sentence
  // beside the controls, the cells as they were then, and the instruction
  // as far as it was evaluated.
  #show_step(step) {
    const { elements, cycle } = this;
    this.step = step;
    [...elements.list.children].forEach((item, i) => {
      item.tabIndex = i === step ? 0 : -1;
      if (i === step)
        item.setAttribute('aria-current', 'step');
      else
        item.removeAttribute('aria-current');
    });
    elements.now.textContent = step_text(cycle, step);
    elements.caption.textContent = cells_caption(step, cycle.steps.length);
    elements.cells.replaceChildren(...cells_at(cycle, step).map((cell) => {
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
    const parts = expression_parts(cycle, step);
    elements.expression.replaceChildren(...(parts ?? []).map(({ text, current, code }) => {
      if (current)
        return text_element('mark', text);
      return code ? text_element('code', text) : text;
    }));
    // Not `disabled`: a control that has the focus would lose it.
    const at_end = step === cycle.steps.length - 1;
    const { first, back, next, last } = elements.controls;
    for (const [control, off] of [[first, step === 0], [back, step === 0], [next, at_end],
                                  [last, at_end]])
      control.setAttribute('aria-disabled', `${off}`);
  }
}
