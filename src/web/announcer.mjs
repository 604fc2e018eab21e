// What a screen reader is told, by every part of the page: the reply
// field's name, which is the prompt it answers; in a live region of its
// own, what the program printed since the last reply, a screenful at most,
// once the program waits; and in the others, the step the step view shows,
// what the controls that hand out the transcript did, and how the run
// ended. Each region is written here alone.
//
// The regions that repeat what the page shows elsewhere (the output, in
// the transcript; the step, in the list of steps) are emptied a few
// seconds after they are written: what they said has been told, and a
// screen reader that reads the page does not meet it twice.

import { language_parts, prompt_name, prompt_start } from './prompts.mjs';
import { recent_output } from './scrollback.mjs';

// What is told at each wait: a screenful at most.
const told_lines = 20;
const told_chars = 2000;
// Of the output since the program last read, what is kept to name the
// prompt: more than the longest prompt.
const prompt_chars = 512;
// How long a region that repeats the page keeps what it told.
const heard_ms = 3000;

// A live region, visually hidden, emptied `heard_ms` after it is written.
class passing_region {
  #element;
  #timer = null;

  constructor(element) {
    this.#element = element;
  }

  // Tells `nodes`, in place of what the region held.
  say(...nodes) {
    clearTimeout(this.#timer);
    this.#element.replaceChildren(...nodes);
    this.#timer = setTimeout(() => this.#element.replaceChildren(), heard_ms);
  }

  clear() {
    clearTimeout(this.#timer);
    this.#element.replaceChildren();
  }
}

export class announcer {
  #field;
  #handout_region;
  #handout_timer;
  #live_region;
  #prediction_region;
  #recent;
  #since_read;
  #status_region;
  #steps_region;

  // `live_region`: an element with aria-live, visually hidden; `field`: the
  // reply field; `steps_region`, `handout_region`, `status_region`,
  // `prediction_region`: the live regions of the step view, the hand-out
  // controls, the run's status, and what is wrong with a prediction
  // (visually hidden). The answers to predictions are told with the
  // program's output (tell_wait()'s notes).
  constructor({ live_region, field, steps_region, handout_region, status_region,
                prediction_region }) {
    this.#live_region = new passing_region(live_region);
    this.#field = field;
    this.#steps_region = new passing_region(steps_region);
    this.#prediction_region = new passing_region(prediction_region);
    this.#handout_region = handout_region;
    this.#status_region = status_region;
    this.#handout_timer = null;
    this.#recent = new recent_output(told_lines, told_chars);
    this.#since_read = ''; // output since the program last read, for the prompt's name
  }

  // A new run: nothing heard yet, and the field's name before any prompt.
  start() {
    this.#recent.clear();
    this.#since_read = '';
    this.#live_region.clear();
    this.#field.setAttribute('aria-label', 'Risposta');
  }

  // Output of the program, to be told at the next wait.
  heard(text) {
    this.#since_read = text.length >= prompt_chars
      ? text.slice(-prompt_chars) : (this.#since_read + text).slice(-prompt_chars);
    this.#recent.add(text);
  }

  // The program has taken input: what it prints next answers another prompt.
  took_input() {
    this.#since_read = '';
  }

  // A reply typed: what was told has been heard, and what comes next is
  // told afresh.
  typed() {
    this.#live_region.clear();
  }

  // The program waits: names the reply field after the prompt it waits at.
  name_field() {
    const name = prompt_name(this.#since_read);
    if (name !== '') // an empty reply, read and skipped: the same prompt waits
      this.#field.setAttribute('aria-label', name);
  }

  // The program waits: tells `notes`, what the page says of its own (the
  // replies refused), then what the program printed since the last reply.
  // With `prompt_read_by_focus`, the focus has just moved to the field,
  // which read its name: the prompt is not told again.
  tell_wait(prompt_read_by_focus, notes = []) {
    let text = this.#recent.text;
    if (prompt_read_by_focus)
      text = text.slice(0, text.length - (this.#since_read.length -
                                          prompt_start(this.#since_read)));
    this.tell(text, this.#recent.cut, notes);
    this.#recent.clear();
  }

  // The run has ended: tells what the program printed last.
  tell_end() {
    this.tell(this.#recent.text, this.#recent.cut);
    this.#recent.clear();
  }

  // Puts `text` in the live region, in place of what it held, without its
  // blank lines; with a note first when earlier lines were left out, and
  // `notes` before all. The lines go in as one element, one insertion: told
  // of several insertions at once, Orca said only the last in Firefox, and
  // the last first in Chromium. The program's English words are marked as
  // such, for a screen reader that speaks them with an English voice (Orca
  // 43 does not: it speaks with its own voice whatever the language).
  tell(text, cut, notes = []) {
    const lines = text.split('\n').filter((line) => line.trim() !== '');
    if (cut && lines.length > 0)
      lines.unshift('Righe precedenti omesse.');
    lines.unshift(...notes);
    const told = document.createElement('span');
    told.append(...language_parts(lines.join('\n')).map(({ text: part, lang }) => {
      if (lang === '')
        return part;
      const marked = document.createElement('span');
      marked.lang = lang;
      marked.textContent = part;
      return marked;
    }));
    if (lines.length === 0)
      this.#live_region.clear();
    else
      this.#live_region.say(told);
  }

  // The step the step view shows, politely, in place of the last.
  tell_step(text) {
    this.#steps_region.say(text);
  }

  // What a control that hands out the transcript did, in place of what was
  // said: emptied first, so that the same message is told again.
  tell_handout(text) {
    this.#handout_region.textContent = '';
    clearTimeout(this.#handout_timer);
    this.#handout_timer = setTimeout(() => { this.#handout_region.textContent = text; }, 50);
  }

  // What is wrong with a prediction.
  tell_prediction(text) {
    this.#prediction_region.say(text);
  }

  // How the run ended, or '' while it goes on.
  tell_status(text) {
    this.#status_region.textContent = text;
  }
}
