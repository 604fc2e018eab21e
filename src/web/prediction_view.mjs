// "Prevedi i risultati": a mode, off unless the student or a link turns it
// on, in which the page asks what the program will print before it shows
// a cycle's results, and what c will read before the step view shows a
// call (cycle_view.mjs asks that). Here: the control that turns it on, the
// questions of the results in the bar of the dialogue, the answers, with a
// control to the step of the cycle each points at, the count of right
// predictions, and the record of them that follows the transcript. The
// runs hold the results back while the questions wait (run_lifecycle.mjs);
// the answers' words are predictions.mjs's.

import { computed_note, judge_result, read_prediction, record_lines, record_text,
         result_answer, score_text, see_step_text, step_index } from './predictions.mjs';

export class prediction_view {
  #answer;
  #asked;
  #elements;
  #records;
  #run;
  #score;
  #tell;
  #toggled;

  // `elements`: the control that turns the mode on, the form of the
  // dialogue, the questions' fieldset, their two fields with the notes
  // beside them, the controls that check and skip, the answers, and the
  // record's section and its text. `page`: tell(text) tells a screen
  // reader an answer, tell_score(text) shows and tells the count (a live
  // region, the announcer's); see_step(cycle, index)
  // shows a step of a cycle in the step view; toggled(on) is told when the
  // mode is turned on or off.
  constructor(elements, { tell, tell_score, see_step, toggled }) {
    this.#elements = elements;
    this.#tell = { answer: tell, score: tell_score };
    this.#toggled = toggled;
    this.#asked = null; // while the questions wait: { cycle, done }
    this.#answer = null;
    this.#records = []; // of every run, in order
    this.#run = 0;
    this.#score = { right: 0, made: 0 };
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
  // and calls `done()` once they may be shown: answered, skipped, or the
  // mode turned off.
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

  // The answers typed, checked: if both are integers, the results are
  // shown with what the page says of them; else each that is not says why.
  #check() {
    const { first, second } = this.#elements;
    const read = [first, second].map((field) => read_prediction(field.value));
    read.forEach(({ error }, i) => this.#refuse([first, second][i], error ?? null));
    const wrong = read.findIndex(({ error }) => error !== undefined);
    if (wrong >= 0) {
      [first, second][wrong].focus();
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
    asked.done();
    if (predicted === null)
      return;
    const { cycle } = asked;
    const judged = predicted.map((value, i) => judge_result(cycle, i, value));
    this.#record(cycle, { results: judged.map(({ value }, i) => ({
      instruction: i, predicted: predicted[i], value })) });
    const lines = judged.map((verdict, i) => ({
      text: result_answer(cycle, i, predicted[i], verdict), step: verdict.step }));
    if (judged.some(({ idea }) => idea !== null))
      lines.push({ text: computed_note, step: null });
    this.#show_answer({ cycle, lines });
    this.#tell.answer(lines.map(({ text }) => text).join(' '));
  }

  // The answers to the last questions, each with the control to its step,
  // or none.
  #show_answer(answer) {
    const box = this.#elements.answer;
    this.#answer = answer;
    box.hidden = answer === null;
    if (answer === null) {
      box.replaceChildren();
      return;
    }
    box.replaceChildren(...answer.lines.map(({ text, step }) => {
      const line = document.createElement('p');
      line.textContent = text;
      if (step !== null) {
        const index = step_index(answer.cycle, step);
        if (index >= 0) {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = see_step_text;
          button.dataset.cycle = `${answer.cycle.number}`;
          button.dataset.step = `${index}`;
          line.append(' ', button);
        }
      }
      return line;
    }));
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
    for (const { predicted, value } of [...results, ...reads]) {
      this.#score.made += 1;
      this.#score.right += predicted === value ? 1 : 0;
    }
    this.#tell.score(score_text(this.#score));
    const { record_box, record_text: shown } = this.#elements;
    record_box.hidden = false;
    shown.textContent = record_lines(this.#records).join('\n');
  }

  // The record of the predictions, after the transcript in Copia and Salva:
  // '' without any.
  text() {
    return record_text(this.#records);
  }
}
