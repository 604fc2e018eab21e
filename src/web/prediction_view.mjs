// "Prevedi i risultati": a mode, off unless the student or a link turns it
// on, in which the page asks what the program will print before it shows
// a cycle's results, and what c will read before the step view shows a
// call (cycle_view.mjs asks that). Here: the control that turns it on, the
// questions of the results in the bar of the dialogue, the answers, with a
// control to each step of the cycle they point at, the count of right
// predictions, and the record of them (saved_work.mjs writes it, for the
// page and for the file). The runs hold the results back while the
// questions wait (run_lifecycle.mjs); the answers' words are
// predictions.mjs's.

import { text_element } from './dom_text.mjs';
import { computed_note, judge_result, read_prediction, result_answer, score_text, see_step_text,
         step_index } from './predictions.mjs';
import { record_lines, score_of } from './saved_work.mjs';

export class prediction_view {
  #answer;
  #asked;
  #elements;
  #records;
  #run;
  #tell;
  #toggled;

  // `elements`: the control that turns the mode on, the form of the
  // dialogue, the questions' fieldset, their two fields with the notes
  // beside them, the controls that check and skip, the answers, the count,
  // and the record's section and its text. `page`: tell(text) tells a
  // screen reader what is wrong with a prediction; see_step(cycle, index)
  // shows a step of a cycle in the step view; toggled(on) is told when the
  // mode is turned on or off.
  constructor(elements, { tell, see_step, toggled }) {
    this.#elements = elements;
    this.#tell = tell;
    this.#toggled = toggled;
    this.#asked = null; // while the questions wait: { cycle, done }
    this.#answer = null;
    this.#records = []; // of every run, in order
    this.#run = 0;
    const { mode, first, second, check, skip } = elements;
    mode.addEventListener('change', () => {
      if (!mode.checked)
        this.#answer_with(null);
      toggled(mode.checked);
    });
    check.addEventListener('click', () => this.#check());
    skip.addEventListener('click', () => this.#answer_with(null));
    // Enter in the first field goes to the second; in the second, checks.
    // Neither sends the form of the dialogue.
    first.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter')
        return;
      event.preventDefault();
      second.focus();
    });
    second.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter')
        return;
      event.preventDefault();
      this.#check();
    });
    // Lines pasted into a question fill it and the questions after it, a
    // line each: never the dialogue's reply field.
    for (const field of [first, second])
      field.addEventListener('paste', (event) => this.#paste_lines(field, event));
    elements.answer.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-step]');
      if (button !== null)
        see_step(Number(button.dataset.cycle), Number(button.dataset.step));
    });
  }

  // Whether the mode is on.
  get on() {
    return this.#elements.mode.checked;
  }

  // Turns the mode on, as a link asks.
  turn_on() {
    if (this.on)
      return;
    this.#elements.mode.checked = true;
    this.#toggled(true);
  }

  // Whether the questions of a cycle wait for their answers.
  get asking() {
    return this.#asked !== null;
  }

  // While the questions wait, the first of them that is empty, else null:
  // where a key typed elsewhere on the page goes.
  first_empty_question() {
    if (this.#asked === null)
      return null;
    const { first, second } = this.#elements;
    return [first, second].find((field) => field.value === '') ?? null;
  }

  // A new run: its cycles are numbered from 1 again, and questions left by
  // the run before go.
  start_run() {
    this.#asked = null;
    this.#elements.fieldset.hidden = true;
    this.#elements.form.classList.remove('predicting');
    this.#run += 1;
    this.#show_answer(null);
  }

  // Shows the results held back, without predicting them.
  skip() {
    this.#answer_with(null);
  }

  // Asks what the program printed in `cycle`, whose results are held back,
  // and calls `done(notes)` once they may be shown: answered (`notes`, the
  // answer in words for a screen reader, told with what the program
  // printed), skipped, or the mode turned off (no notes).
  ask(cycle, done) {
    const { fieldset, form, first, second } = this.#elements;
    this.#asked = { cycle, done };
    this.#show_answer(null);
    for (const field of [first, second])
      this.#refuse(field, null);
    first.value = '';
    second.value = '';
    fieldset.hidden = false;
    form.classList.add('predicting');
    first.focus({ preventScroll: true });
  }

  // Pasted text with line ends in `field`: its lines fill `field` and the
  // questions after it, one each, in place of what they held.
  #paste_lines(field, event) {
    const pasted = event.clipboardData?.getData('text/plain') ?? '';
    if (!/[\r\n]/.test(pasted))
      return; // one line: the field takes it as it is
    event.preventDefault();
    const { first, second } = this.#elements;
    const fields = [first, second].slice(field === first ? 0 : 1);
    const lines = pasted.split(/\r\n?|\n/).map((line) => line.trim()).filter((line) => line !== '');
    fields.forEach((into, i) => {
      if (i < lines.length)
        into.value = lines[i];
    });
    fields[Math.min(lines.length, fields.length) - 1]?.focus();
  }

  // The answers typed, checked: if both are whole numbers, the results are
  // shown with what the page says of them; else each that is not says why
  // beside it, and a screen reader is told, and the first of them takes
  // the focus. The reasons are not the fields' descriptions: Chromium tells
  // a description that changes as the focus comes, and Orca then said it
  // twice.
  #check() {
    const { first, second } = this.#elements;
    const fields = [first, second];
    const read = fields.map((field) => read_prediction(field.value));
    read.forEach(({ error }, i) => this.#refuse(fields[i], error ?? null));
    const wrong = read.findIndex(({ error }) => error !== undefined);
    if (wrong >= 0) {
      this.#tell(read.flatMap(({ error }, i) => (error === undefined ? []
        : [`Istruzione ${i + 1}: ${error}`])).join(' '));
      fields[wrong].focus();
      return;
    }
    this.#answer_with(read.map(({ value }) => value));
  }

  // Marks `field` as refused, with `error` beside it, or as not (null).
  #refuse(field, error) {
    const note = this.#elements[field === this.#elements.first ? 'first_error' : 'second_error'];
    note.textContent = error ?? '';
    if (error === null)
      field.removeAttribute('aria-invalid');
    else
      field.setAttribute('aria-invalid', 'true');
  }

  // Ends the questions, with `predicted`, the two values, or null when
  // they were skipped: the results are shown, then what the page says.
  #answer_with(predicted) {
    const asked = this.#asked;
    if (asked === null)
      return;
    this.#asked = null;
    const { fieldset, form } = this.#elements;
    fieldset.hidden = true;
    form.classList.remove('predicting');
    if (predicted === null) {
      asked.done([]);
      return;
    }
    const { cycle } = asked;
    const judged = predicted.map((value, i) => judge_result(cycle, i, value));
    this.#record(cycle, { results: judged.map(({ value }, i) => ({
      instruction: i, predicted: predicted[i], value })) });
    const lines = judged.flatMap((verdict, i) => result_answer(cycle, i, predicted[i], verdict));
    if (judged.some(({ ideas }) => ideas.length > 0))
      lines.push({ text: computed_note, said: computed_note, place: null });
    this.#show_answer({ cycle, lines });
    asked.done([...lines.map(({ said }) => said), `${score_text(score_of(this.#records))}.`]);
  }

  // The answers to the last questions, each line with the control to its
  // step, or none. The box is scrolled to its start.
  #show_answer(answer) {
    const box = this.#elements.answer;
    this.#answer = answer;
    box.hidden = answer === null;
    if (answer === null) {
      box.replaceChildren();
      return;
    }
    box.replaceChildren(...answer.lines.map(({ text, place }) => {
      const line = text_element('p', text);
      const index = place === null ? -1 : step_index(answer.cycle, place);
      if (index >= 0) {
        const button = text_element('button', see_step_text);
        button.type = 'button';
        button.dataset.cycle = `${answer.cycle.number}`;
        button.dataset.step = `${index}`;
        line.append(' ', button);
      }
      return line;
    }));
    box.scrollTop = 0;
  }

  // The reply after the answers is given: they go.
  replied() {
    if (this.#answer !== null)
      this.#show_answer(null);
  }

  // A prediction of what c read at a call of `cycle` (see cycle_view.mjs).
  note_read(cycle, call, predicted) {
    this.#record(cycle, { reads: [{ instruction: call.instruction, call: call.call, predicted,
                                   value: call.before }] });
  }

  // Adds to the record of `cycle` of the run going on, and to the count.
  #record(cycle, { results = [], reads = [] }) {
    let record = this.#records.at(-1);
    if (record?.run !== this.#run || record.cycle !== cycle.number) {
      record = { run: this.#run, cycle: cycle.number, b: cycle.b, k: cycle.k, results: [],
                 reads: [] };
      this.#records.push(record);
    }
    record.results.push(...results);
    record.reads.push(...reads);
    const { score, record_box, record_text: shown } = this.#elements;
    score.textContent = score_text(score_of(this.#records));
    record_box.hidden = false;
    shown.textContent = record_lines(this.#records).join('\n');
  }

  // The predictions of every run, in order (see saved_work.mjs).
  get records() {
    return this.#records;
  }
}
