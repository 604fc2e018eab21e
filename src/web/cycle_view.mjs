// One cycle of the run as the program made it, one step at a time: the
// controls that move between steps, and under them, so that nothing a step
// shows moves them, a mark for each step, the picture of memory at the
// step, the instruction evaluated as far as the step, the step in a
// sentence, every step in a list, the two instructions written out, and
// the what-ifs. The step moved to is told to a screen reader, in words.
//
// The keys: ←, →, Home and End move between steps wherever the focus is in
// the cycle shown (a click on its text puts it there), but in a text field;
// elsewhere they keep their usual meaning.
//
// With the predictions on (prediction_view.mjs), a step that calls c asks,
// the first time it is reached, what c will read from B, in place of its
// sentence; until the student answers right or asks to see it, the value
// shows nowhere in the cycle: not in the picture, the expression, the
// steps after it, the instructions written out or the what-ifs. A wrong
// answer may be tried again; the record keeps the first. Moving on needs
// no answer.
//
// At the last step, the control that moves forward says what comes next,
// the next cycle, and opens it when it is there.

import { said_apart, text_element } from './dom_text.mjs';
import { picture_view } from './picture_view.mjs';
import { judge_read, read_prediction, read_shown_text } from './predictions.mjs';
import { hide_read, picture_at } from './step_picture.mjs';
import { address_note, call_question_text, call_question_told, code, cycle_title,
         expression_parts, instruction_lines, kept_back_text, left_out_note, mark_text,
         position_text, reduced, step_speech, step_text, step_told, what_if_lines }
  from './step_wording.mjs';

// The forward control's text: a step, or at the last, the next cycle.
const forward_text = { step: 'Passo successivo', cycle: 'Ciclo successivo' };

// The moves of the keys, from step `step` of `count`.
const key_moves = { Home: () => 0, End: (step, count) => count - 1,
                    ArrowLeft: (step) => step - 1, ArrowRight: (step) => step + 1 };

export class cycle_view {
  #elements;
  #later;
  #moved;
  #picture;
  #predictions;
  #reads;
  #reads_tried;
  #tell_reader;

  // `elements`: the view's section, its title, the group of the controls
  // and the four controls (first, back, next, last), the marks of the
  // steps, the box of the picture, the expression, the step's sentence, the
  // list of steps, its note on steps left out, the note on the address,
  // the instructions' list, the what-ifs' list, and the question of a
  // call's read (`read`: its paragraph, field, the controls that check and
  // show, the note, and the answer). `tell(text)` tells a screen reader;
  // `moved(cycle)` is told when the reader moves to a step, or to another
  // cycle; `later(number)` gives the cycle after cycle `number` if it is
  // finished and kept, else null; `predictions` is on() while the
  // predictions are, and note_read(cycle, call, predicted) takes note of
  // one.
  constructor(elements, { tell, moved, later, predictions }) {
    this.#elements = elements;
    this.#tell_reader = tell;
    this.#moved = moved;
    this.#later = later;
    this.#predictions = predictions;
    this.#reads = new Map(); // of the calls asked about: by cycle and step, the answer shown
    this.#reads_tried = new Set(); // of the calls asked about, those answered once (recorded)
    this.#picture = new picture_view(elements.picture);
    this.cycle = null;
    this.step = 0;
    const { first, back, next, last } = elements.controls;
    const moves = [[first, () => 0], [back, () => this.step - 1],
                   [last, () => this.cycle.steps.length - 1]];
    for (const [control, to] of moves)
      control.addEventListener('click', () => this.#move_to(to()));
    next.addEventListener('click', () => this.#forward());
    // A step of the list, clicked or chosen with Enter, is the one shown.
    // Only the current step is a stop of the Tab key.
    const { list, marks } = elements;
    const choose = (event) => {
      const item = event.target.closest('li');
      if (item === null || this.cycle === null)
        return;
      this.#move_to([...item.parentElement.children].indexOf(item));
      if (item.parentElement === list)
        item.focus({ preventScroll: true });
    };
    list.addEventListener('click', choose);
    list.addEventListener('keydown', (event) => {
      if (event.key === 'Enter')
        choose(event);
    });
    marks.addEventListener('click', choose);
    elements.section.addEventListener('keydown', (event) => {
      if (this.#key(event))
        event.preventDefault();
    });
    const { guess, check, show } = elements.read;
    check.addEventListener('click', () => this.#check_read());
    show.addEventListener('click', () => this.#reveal_read(''));
    guess.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter')
        return;
      event.preventDefault();
      this.#check_read();
    });
  }

  // Whether step `index` of the cycle shown asks what c reads: a call, the
  // predictions on, and not yet answered.
  #asks(index) {
    return this.#predictions.on() && this.cycle.steps[index].kind === 'call' &&
           !this.#reads.has(this.#read_key(index));
  }

  #read_key(index) {
    return `${this.cycle.number}:${index}`;
  }

  // The answer typed to what c reads at the step shown: the first one
  // that is a number is recorded. Right, the step is shown, with what the
  // page says; wrong, the page says why without the value, and the student
  // may try again. What is not a number is refused beside the field.
  #check_read() {
    const { guess } = this.#elements.read;
    const step = this.cycle.steps[this.step];
    const read = read_prediction(guess.value);
    if (read.error !== undefined) {
      this.#refuse_read(read.error);
      return;
    }
    const key = this.#read_key(this.step);
    const judged = judge_read(this.cycle, step, read.value);
    if (!this.#reads_tried.has(key)) {
      this.#reads_tried.add(key);
      this.#predictions.note_read(this.cycle, step, read.value);
    }
    if (!judged.right) {
      this.#refuse_read(judged.text);
      guess.select();
      return;
    }
    this.#reveal_read(judged.text);
  }

  // Says beside the question of a read, and to a screen reader, `why` the
  // answer is not taken.
  #refuse_read(why) {
    const { guess, error } = this.#elements.read;
    error.textContent = why;
    guess.setAttribute('aria-invalid', 'true');
    this.#tell_reader(why);
  }

  // Shows the read at the step shown, and what c did: `said`, the page's
  // word on a right answer; else, if an answer was tried, the value.
  #reveal_read(said) {
    const { guess, error } = this.#elements.read;
    const key = this.#read_key(this.step);
    const step = this.cycle.steps[this.step];
    const shown = said !== '' || !this.#reads_tried.has(key) ? said
      : read_shown_text(this.cycle, step);
    guess.removeAttribute('aria-invalid');
    error.textContent = '';
    this.#reads.set(key, shown);
    this.cycle.steps.forEach((_, i) => this.#draw_step_item(i));
    this.#draw_instructions();
    this.#show_step(this.step);
    this.#tell_reader(`${shown} ${step_told(this.cycle, this.step)}`.trim());
    this.#elements.controls.next.focus({ preventScroll: true });
  }

  // Forward from the step shown: to the next step, or at the last, to the
  // next cycle, if there is one. The controls stay where they are.
  #forward() {
    if (this.cycle === null)
      return;
    const later = this.step === this.cycle.steps.length - 1 ? this.#later(this.cycle.number)
      : null;
    if (later === null) {
      this.#move_to(this.step + 1);
      return;
    }
    this.#keep_controls_in_place(() => this.show(later, 0));
    this.tell(true);
    this.#moved(later);
  }

  // Moves by a key pressed in the cycle shown, if it is a step key and the
  // focus is not in a text field; returns whether it moved.
  #key(event) {
    const move = key_moves[event.key];
    if (this.cycle === null || move === undefined || event.altKey || event.ctrlKey ||
        event.metaKey || event.shiftKey || event.target.closest('input') !== null)
      return false;
    this.#move_to(move(this.step, this.cycle.steps.length));
    return true;
  }

  // Moves to step `step`, as the reader asked, the controls in place.
  #move_to(step) {
    if (this.cycle === null)
      return;
    this.#keep_controls_in_place(() =>
      this.#show_step(Math.max(0, Math.min(this.cycle.steps.length - 1, step))));
    this.tell();
    this.#moved(this.cycle);
  }

  // Runs `change`, keeping the controls where they are on the screen:
  // should anything above them change, the page is scrolled by as much.
  #keep_controls_in_place(change) {
    const group = this.#elements.controls.group;
    const before = group.getBoundingClientRect().top;
    change();
    const moved = group.getBoundingClientRect().top - before;
    if (Math.abs(moved) >= 1)
      scrollBy(0, moved);
  }

  // Tells a screen reader the step shown; with the cycle first, with
  // `with_cycle`.
  tell(with_cycle = false) {
    if (this.cycle === null)
      return;
    if (this.#asks(this.step)) {
      this.#tell_reader(call_question_told(this.cycle, this.step));
      return;
    }
    this.#tell_reader(step_told(this.cycle, this.step, with_cycle));
  }

  // Puts the focus where the student acts next: the question of the step
  // shown, if it asks one, brought into the window (on a phone it is
  // below the picture), else the control that moves forward.
  focus_next_act() {
    if (this.cycle !== null && this.#asks(this.step))
      this.#elements.read.guess.focus();
    else
      this.#elements.controls.next.focus({ preventScroll: true });
  }

  // Shows no cycle, as before a run's first.
  clear() {
    const elements = this.#elements;
    this.cycle = null;
    this.step = 0;
    this.#reads.clear();
    this.#reads_tried.clear();
    elements.section.hidden = true;
    for (const part of [elements.title, elements.instructions, elements.what_ifs,
                        elements.list, elements.marks, elements.expression, elements.now])
      part.replaceChildren();
    elements.left_out.hidden = true;
    elements.address.hidden = true;
  }

  // Shows `cycle`, at step `step`.
  show(cycle, step) {
    const elements = this.#elements;
    this.cycle = cycle;
    this.step = Math.min(step, cycle.steps.length - 1);
    elements.section.hidden = false;
    elements.title.textContent = cycle_title(cycle);
    this.#draw_instructions();
    elements.list.replaceChildren(...cycle.steps.map(() => document.createElement('li')));
    elements.marks.replaceChildren(...cycle.steps.map((step) =>
      text_element('li', mark_text(step), `mark ${step.kind}`)));
    cycle.steps.forEach((_, i) => this.#draw_step_item(i));
    elements.left_out.hidden = cycle.left_out === 0;
    elements.left_out.textContent = left_out_note(cycle.left_out);
    const b = cycle.calls.flat()[0];
    elements.address.hidden = b === undefined;
    elements.address.textContent = b === undefined ? '' : address_note(b.cell);
    this.#show_step(this.step);
  }

  // Step `index` in the list and among the marks: what c read kept back
  // while it is asked, and while the step shown asks, every value after it.
  #draw_step_item(index) {
    const { cycle } = this;
    const kept_back = index > this.step && this.#asks(this.step);
    const [text, said] = this.#asks(index)
      ? [call_question_text(cycle, index), call_question_text(cycle, index, true)]
      : kept_back ? [kept_back_text(cycle, index), kept_back_text(cycle, index, true)]
        : [step_text(cycle, index), step_speech(cycle, index)];
    said_apart(this.#elements.list.children[index], text, said);
    this.#elements.marks.children[index].title =
      `${position_text(index, cycle.steps.length)}: ${text}`;
  }

  // Asks again what c reads at the calls not answered yet, or no more:
  // the predictions were turned on or off.
  predictions_changed() {
    if (this.cycle === null)
      return;
    this.cycle.steps.forEach((_, i) => this.#draw_step_item(i));
    this.#show_step(this.step);
  }

  // The two instructions written out, and the what-ifs; while the step
  // shown asks what c reads, the code alone.
  #draw_instructions() {
    const rows = [];
    const asking = this.#asks(this.step);
    instruction_lines(this.cycle, asking).forEach((line, i) => {
      if (line === null)
        return;
      // Lines break only between the code, its values and its result.
      const written = document.createElement('dd');
      written.append(text_element('code', line.code), ' ',
                     text_element('span', line.values, 'values'));
      if (line.result !== null)
        written.append(' ', text_element('span', line.result, 'values'));
      if (line.note !== '')
        written.append(' ', line.note);
      rows.push(text_element('dt', `Istruzione ${i + 1}`), written);
    });
    this.#elements.instructions.replaceChildren(...rows);
    const ifs = what_if_lines(this.cycle, asking);
    this.#elements.what_ifs.replaceChildren(...(ifs ?? []).map((line) =>
      text_element('li', line)));
  }

  // Moves the marks to step `step`: the list's current item and the
  // current mark, the sentence, the picture, and the instruction as far as
  // it was evaluated.
  #show_step(step) {
    const { cycle } = this;
    const elements = this.#elements;
    const was_asking = this.#asks(this.step);
    this.step = step;
    const asks = this.#asks(step);
    // What the steps after it and the instructions show depends on whether
    // the step shown asks.
    if (asks || was_asking) {
      cycle.steps.forEach((_, i) => this.#draw_step_item(i));
      this.#draw_instructions();
    }
    [...elements.list.children].forEach((item, i) => {
      item.tabIndex = i === step ? 0 : -1;
      if (i === step)
        item.setAttribute('aria-current', 'step');
      else
        item.removeAttribute('aria-current');
    });
    [...elements.marks.children].forEach((mark, i) => {
      mark.classList.toggle('current', i === step);
    });
    const { read } = elements;
    elements.now.hidden = asks;
    read.question.hidden = !asks;
    if (asks)
      read.guess.value = '';
    const answer = this.#reads.get(this.#read_key(step)) ?? '';
    read.answer.hidden = answer === '';
    read.answer.textContent = answer;
    elements.now.textContent = asks ? '' : step_text(cycle, step);
    const picture = picture_at(cycle, step);
    this.#picture.draw(asks ? hide_read(picture) : picture);
    // While c's read is asked, what it returned is kept back, and whether
    // its doubling wrapped around.
    const parts = (expression_parts(cycle, step) ?? [])
      .filter(({ text }) => !asks || text !== ` (${reduced})`);
    elements.expression.replaceChildren(...parts.map(({ text, kind }) => {
      if (kind === 'mark')
        return text_element('mark', asks ? `${code.call} → ?` : text);
      return kind === 'code' ? text_element('code', text) : text;
    }));
    this.#mark_controls();
  }

  // Marks the controls that cannot move from the step shown as such; at the
  // last step, the forward control says it goes to the next cycle, usable
  // once the cycle is there. Not `disabled`: a control that has the focus
  // would lose it.
  #mark_controls() {
    const { cycle, step } = this;
    const at_end = step === cycle.steps.length - 1;
    const { first, back, next, last } = this.#elements.controls;
    next.textContent = at_end ? forward_text.cycle : forward_text.step;
    const no_later = at_end && this.#later(cycle.number) === null;
    for (const [control, off] of [[first, step === 0], [back, step === 0], [next, no_later],
                                  [last, at_end]])
      control.setAttribute('aria-disabled', `${off}`);
  }

  // Cycles have come since the cycle shown was drawn: the forward control
  // may now go to the next.
  cycles_came() {
    if (this.cycle !== null)
      this.#mark_controls();
  }
}
