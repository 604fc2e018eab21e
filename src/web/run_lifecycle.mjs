// The runs of the program in the page, one after another: a run started
// with what a link types, its console's events passed on to the page's
// parts, the replies given when the program waits, the focus moved to the
// reply field at the first question, and the end of the run told and shown,
// after which a link opened meanwhile starts the next. It touches no page
// itself: the parts it is given do, and Node's tests give it others.

import { page_console } from './page_console.mjs';
import { replies } from './replies.mjs';
import { run_to_end } from './run_outcome.mjs';
import { questions } from './step_log.mjs';
import { step_recorder } from './step_recording.mjs';
import { refusal_note, refusals_spoken } from './step_wording.mjs';

// Of a run, the cycles kept for the step view.
const cycles_kept = 1000;

export class run_lifecycle {
  #announcer;
  #cycles_ended;
  #follower;
  #frame;
  #link;
  #options;
  #page;
  #predictions;
  #program;
  #run;
  #step_view;
  #transcript;

  // `parts`, the page's, which this drives:
  //   program           a promise of the compiled program
  //   transcript        keep_as_earlier_run(status), show(text)
  //   announcer         what a screen reader is told (announcer.mjs)
  //   step_view         the step view: start(recorder), stop(error)
  //   predictions       the questions of a cycle's results (prediction_view.mjs): on,
  //                     asking, ask(cycle, done(notes)), skip(), start_run(), replied()
  //   frame             request(), run_now(): the page's frame work
  //   follower          ask(), after_frame(): following the output
  //   page              show_controls(running), clear_reply(), show_refusal(note) (null
  //                     hides it), status(), focus_field(), focus_status(), focus_nowhere()
  // `options`: the console's (see page_console.mjs).
  constructor(parts, options) {
    this.#program = parts.program;
    this.#transcript = parts.transcript;
    this.#announcer = parts.announcer;
    this.#step_view = parts.step_view;
    this.#predictions = parts.predictions;
    this.#frame = parts.frame;
    this.#follower = parts.follower;
    this.#page = parts.page;
    this.#options = options;
    this.#run = null; // the run going on
    this.shown_replies = null; // the replies of the run shown, going on or ended
    this.#link = null; // the replies of a link, for the next run
    this.#cycles_ended = 0; // of the runs ended, the cycles whose results were printed
  }

  // The cycles whose two results were printed, in every run so far.
  get cycles_finished() {
    return this.#cycles_ended + (this.#run?.recorder.last_finished() ?? 0);
  }

  // Replies of a link to type in the next run, or null.
  play_next(lines) {
    this.#link = lines;
  }

  // A link opened while the page is open: the run going on ends, as at the
  // end of its input, and the next plays the link; with none, it starts.
  play_now(lines) {
    this.#link = lines;
    if (this.#run === null) {
      this.start();
      return;
    }
    this.#predictions.skip(); // what is held back is shown first
    this.#run.console.input.end();
  }

  // Whether the program waits for input, or no run goes on.
  get settled() {
    return this.#run === null || this.#run.console.is_waiting;
  }

  // At a frame: the reply the program refused last, if it refused one
  // since the last reply given, beside the reply field; and at the first
  // frame at which the program waits, the reply field named and what it
  // printed told, after the answer to the predictions of its results, if
  // any, and the replies it refused since it last waited: one text.
  at_frame() {
    const run = this.#run;
    if (run === null)
      return;
    const { recorder } = run;
    if (recorder.refusals > run.refusals_shown) {
      run.refusals_shown = recorder.refusals;
      this.#page.show_refusal(refusal_note(recorder.last_refusals(recorder.refusals - 1)[0]));
    }
    if (!run.console.is_waiting || run.told)
      return;
    run.told = true;
    this.#announcer.name_field();
    // At the first wait, and after the questions of a cycle's results, the
    // focus moves to the field, which reads the prompt, unless the reader
    // has put it somewhere (keys typed before went to the field already).
    const focus = (run.first_wait || run.refocus) && this.#page.focus_nowhere();
    run.first_wait = false;
    run.refocus = false;
    if (focus)
      this.#page.focus_field();
    const refused = recorder.refusals - run.refusals_told;
    run.refusals_told = recorder.refusals;
    const notes = [...run.notes, ...refusals_spoken(recorder.last_refusals(recorder.refusals -
                                                                          refused), refused)];
    run.notes = [];
    this.#announcer.tell_wait(focus, notes);
  }

  // Typed text, for the program when it waits.
  type(text) {
    this.#run?.replies.add({ text });
  }

  // The end of input, after what is typed before it.
  end() {
    this.#run?.replies.add({ end: true });
  }

  // Starts a run, and resolves once it has ended.
  async start() {
    const transcript = this.#transcript;
    const announcer = this.#announcer;
    const page = this.#page;
    transcript.keep_as_earlier_run(page.status());
    announcer.tell_status('');
    announcer.start();
    page.show_controls(true);
    page.clear_reply();
    page.show_refusal(null);
    // A reply the program refused is said next to the reply field, until
    // the next reply is given, and told with the next prompt (at_frame()).
    // `held`: what the program printed since a reply to K, while it may yet
    // be held back for the questions of the cycle's results (null when not).
    const run = { console: null, recorder: new step_recorder({ keep: cycles_kept }), told: false,
                  first_wait: true, refocus: false, replies: null, refusals_shown: 0,
                  refusals_told: 0, held: null, notes: [] };
    this.#predictions.start_run();
    run.console = new page_console(this.#events(run), this.#options);
    run.replies = new replies((reply) => this.#give(run, reply)); // only while `run` goes on
    for (const line of this.#link ?? [])
      run.replies.add({ text: line });
    this.#link = null;
    this.#run = run;
    this.shown_replies = run.replies;
    this.#step_view.start(run.recorder);
    this.#follower.ask();
    this.#frame.request();
    const imports = { raddoppio: run.console.step_imports(run.recorder,
                                                          (error) => this.#step_view.stop(error)) };
    const { status, detail } = await run_to_end(this.#program, run.console, imports);
    run.console.read_steps(); // those logged since the program last read or waited
    this.#show_held(run);
    if (detail !== '')
      transcript.show(`\n${detail}\n`);
    // The last output, before the status that follows it; the step view,
    // which the run still going on keeps from drawing more than its count,
    // at the frame after the status.
    this.#frame.run_now();
    this.#cycles_ended += run.recorder.last_finished();
    this.#run = null;
    announcer.tell_end();
    page.show_controls(false);
    // The focus goes to the status, where a key pressed once too often does
    // nothing; the control that starts a new run comes next. It goes there
    // while the status is empty, so that a screen reader says the status
    // once, as the live region it is, and not once more for the focus.
    page.focus_status();
    announcer.tell_status(status);
    this.#follower.after_frame();
    this.#frame.request();
    if (this.#link !== null)
      await this.start();
  }

  // What the console of `run` tells the page.
  #events(run) {
    return {
      output: (text) => {
        if (run.held !== null) {
          run.held += text;
          return;
        }
        this.#announcer.heard(text);
        this.#transcript.show(text);
        this.#frame.request();
      },
      waiting: () => {
        if (run.held !== null && this.#may_ask(run)) {
          const { recorder } = run;
          this.#predictions.ask(recorder.cycle(recorder.count), (notes) => {
            this.#show_held(run);
            run.refocus = true;
            run.notes = notes;
            this.#waits(run);
          });
          return;
        }
        this.#show_held(run);
        this.#waits(run);
      },
      took_input: () => {
        this.#announcer.took_input();
      },
    };
  }

  // The program of `run` waits: a reply held goes at once; else the page
  // tells it waits.
  #waits(run) {
    if (run.replies.program_waits())
      return;
    run.told = false;
    this.#frame.request();
  }

  // Whether the program of `run`, which waits after a reply to K, has
  // printed a cycle's results and asks whether to go on, with no reply
  // waiting for it: then the student is asked what it printed before it
  // is shown (prediction_view.mjs). Replies typed ahead are never held up.
  #may_ask(run) {
    const { recorder } = run;
    return this.#predictions.on && run.replies.holding === 0 &&
           recorder.asked === questions.go_on && recorder.cycle(recorder.count)?.finished === true;
  }

  // Shows what the program printed while it was held back, if anything.
  #show_held(run) {
    const text = run.held;
    run.held = null;
    if (text === null || text === '')
      return;
    this.#announcer.heard(text);
    this.#transcript.show(text);
    this.#frame.request();
  }

  // Gives the program of `run` a reply (see replies.mjs): a line is echoed
  // where it is typed, then read; the transcript shows its end again, as a
  // terminal does on input. With the questions of the results on, what the
  // program prints after a reply to K is held back until it waits.
  #give(run, { text, end }) {
    this.#follower.ask();
    if (end) {
      run.console.input.end();
      return;
    }
    this.#announcer.typed();
    this.#page.show_refusal(null);
    this.#predictions.replied();
    run.refusals_shown = run.recorder.refusals;
    this.#transcript.show(text);
    this.#frame.request();
    if (this.#predictions.on && run.recorder.asked === questions.K)
      run.held = '';
    run.console.input.push(text);
  }
}
