// The step view, "Passo per passo": which cycle of the run it shows, and
// when it draws. It shows the last finished cycle, or the first cycle as
// far as it has gone, until the reader moves to a step or opens a cycle
// from the table: from then on it keeps the cycle the reader is at, and
// new cycles only change the count and the table. The count after its
// summary says how many cycles there are and whether the last is under
// way. It writes to the page only at a frame, and only while it is open;
// the cycle (cycle_view.mjs) and the table (cycles_table.mjs) are parts of
// their own. Opening it leaves its summary where it was on the screen, or
// puts it at the top of the window if the first step and the control to
// go on would be out of it. A new run starts it empty. Should any of it
// fail, the dialogue goes on without it, and the view says so in one line,
// until the next run.

import { cycle_view } from './cycle_view.mjs';
import { cycles_table } from './cycles_table.mjs';
import { count_label, stopped_note } from './step_wording.mjs';

// How often, at most, the count after the summary changes while the
// program runs.
const count_interval_ms = 250;

export class steps_view {
  #count_label;
  #counted_at;
  #cycle;
  #cycle_elements;
  #details;
  #drawn_logged;
  #empty;
  #follower;
  #frame;
  #holding;
  #opened_at;
  #opening;
  #pinned;
  #recorder;
  #shown;
  #stopped;
  #stopped_line;
  #table;

  // `elements`: the view's <details>, its summary's count, the paragraph
  // shown before any cycle, the note that tells that the view stopped, and
  // those of the cycle (`cycle`) and of the table (`table`). `frame`: the
  // page's frame work (frames.mjs), asked for when the view has something
  // to draw. `follower`: the page's output follower (follow.mjs), told to
  // keep the summary in place as the view opens. `tell(text)` tells a
  // screen reader. `predictions`: whether they are on(), and note_read() of
  // a call's (see cycle_view.mjs). `back_to_dialogue()` takes the reader
  // back to the dialogue, from the control that says so.
  constructor({ details, count, empty, stopped, cycle, table },
              { frame, follower, tell, predictions, back_to_dialogue }) {
    this.#frame = frame;
    this.#follower = follower;
    this.#details = details;
    this.#count_label = count;
    this.#empty = empty;
    this.#stopped_line = stopped;
    this.#cycle = new cycle_view(cycle, {
      tell, predictions,
      // The reader moved to a step, or to the next cycle: that cycle is kept.
      moved: (shown) => {
        this.#pinned = true;
        this.#shown = shown;
      },
      later: (number) => {
        const later = this.#recorder?.cycle(number + 1) ?? null;
        return later?.finished ? later : null;
      },
    });
    cycle.controls.back_to_dialogue.addEventListener('click', back_to_dialogue);
    this.#cycle_elements = cycle;
    this.#table = new cycles_table(table, (number) => this.#open_cycle(number));
    this.#recorder = null; // of the run shown
    this.#shown = null; // the cycle shown, as it was read
    this.#pinned = false; // a cycle chosen by the reader, kept when others come
    this.#drawn_logged = -1; // the steps the recorder had logged when the view was last drawn
    this.#counted_at = -Infinity; // when the count was last written
    this.#stopped = false;
    this.#opening = false; // opened since the last frame: the first step is told
    this.#opened_at = false; // opened at a step (open_at), which told it already
    this.#holding = false; // the summary kept in place until the frame after the opening

    const summary = details.querySelector('summary');
    // Where the summary was when it was pressed, before the view opened
    // below it: the page keeps it there.
    summary.addEventListener('click', () => {
      if (details.open)
        return;
      follower.hold(summary);
      this.#holding = true;
    });
    details.addEventListener('toggle', () => {
      if (!details.open)
        return;
      this.#opening = true;
      this.#drawn_logged = -1;
      this.#frame.request();
    });
  }

  // Runs `work`, and gives what it returns; if it throws, the view stops
  // (see stop()).
  #guard(work) {
    try {
      return work();
    } catch (error) {
      this.stop(error);
      return undefined;
    }
  }

  // The view failed, or the recording it shows did: it is drawn no more,
  // and says so.
  stop(error) {
    if (this.#stopped)
      return;
    this.#stopped = true;
    this.#stopped_line.hidden = false;
    this.#stopped_line.textContent = stopped_note;
    console.error(error);
  }

  // A new run: its cycles replace those shown, from none.
  start(recorder) {
    this.#recorder = recorder;
    this.#shown = null;
    this.#pinned = false;
    this.#drawn_logged = -1;
    this.#stopped = false;
    this.#stopped_line.hidden = true;
    this.#stopped_line.textContent = '';
    this.#guard(() => {
      this.#cycle.clear();
      this.#table.clear();
      this.#empty.hidden = false;
      this.#count_label.textContent = '';
    });
    this.#frame.request();
  }

  // The cycles kept of the run shown whose results are both printed, oldest
  // first: those of the table.
  finished_cycles() {
    return this.#recorder?.kept().filter((cycle) => cycle.finished) ?? [];
  }

  // At a frame: brings the view up to date if it is open. While the program
  // runs through replies typed ahead, only the count changes; the rest is
  // drawn once it waits or ends (`settled`), or as it opens.
  draw(settled) {
    if (this.#holding && !this.#opening) {
      this.#holding = false;
      this.#follower.let_go();
    }
    if (this.#recorder === null || this.#stopped)
      return;
    this.#guard(() => {
      // While the program runs, the count is written a few times a second:
      // each write lays the page out again.
      const now = performance.now();
      if (settled || now - this.#counted_at >= count_interval_ms) {
        this.#counted_at = now;
        const recorder = this.#recorder;
        this.#count_label.textContent = count_label(recorder.begun_with_steps(),
                                                    recorder.last_finished());
      }
      if (!this.#details.open || !(settled || this.#opening) ||
          this.#drawn_logged === this.#recorder.logged)
        return;
      this.#drawn_logged = this.#recorder.logged;
      if (this.#pinned)
        this.#show_again();
      else
        this.#show_latest();
      const kept = this.#recorder.kept();
      this.#table.draw(kept.filter((cycle) => cycle.finished),
                      Math.max(0, (kept[0]?.number ?? 1) - 1));
      this.#cycle.cycles_came();
      if (this.#opening && !this.#opened_at) {
        this.#cycle.tell(true);
        this.#keep_first_step_in_view();
      }
    });
    if (this.#opening) {
      this.#opening = false;
      this.#opened_at = false;
      this.#frame.request(); // to let the summary go, at the next frame
    }
  }

  // Shows the last finished cycle, or the first as far as it has gone:
  // from its first step when it is new, at the same step when it has
  // changed since.
  #show_latest() {
    const recorder = this.#recorder;
    const number = recorder.last_finished() || (recorder.begun_with_steps() >= 1 ? 1 : 0);
    const latest = number === 0 ? null : recorder.cycle(number);
    if (latest === null || latest.steps.length === 0)
      return;
    this.#empty.hidden = true;
    const shown = this.#shown;
    if (shown === null || latest.number !== shown.number)
      this.#cycle.show(latest, 0);
    else if (latest.logged !== shown.logged)
      this.#cycle.show(latest, this.#cycle.step);
    this.#shown = latest;
  }

  // The cycle the reader keeps, if it has changed since it was shown (the
  // cycle under way), at the same step. A cycle no longer kept stays as
  // it was last shown.
  #show_again() {
    const again = this.#shown === null ? null : this.#recorder.cycle(this.#shown.number);
    if (again === null || again.logged === this.#shown.logged)
      return;
    this.#cycle.show(again, this.#cycle.step);
    this.#shown = again;
  }

  // As the view opens, its summary stays where it was, unless the step's
  // sentence or the control to go on would then be out of the window: the
  // summary goes to the top of it.
  #keep_first_step_in_view() {
    const held = this.#follower.held;
    if (held === null || this.#cycle.cycle === null)
      return;
    const { now, controls } = this.#cycle_elements;
    const top = held.element.getBoundingClientRect().top;
    const bottom = Math.max(now.getBoundingClientRect().bottom,
                            controls.next.getBoundingClientRect().bottom);
    if (held.top + (bottom - top) > innerHeight)
      this.#follower.hold(held.element, 0);
  }

  // The predictions were turned on or off: a call not yet answered asks
  // what c reads, or no longer does.
  predictions_changed() {
    this.#guard(() => this.#cycle.predictions_changed());
  }

  // Opens cycle `number` at step `step`, as an answer to a prediction asks:
  // the view opens, if it was not open, with the cycle's title and
  // controls in the window, and the step told once.
  open_at(number, step) {
    this.#opened_at = !this.#details.open;
    this.#details.open = true;
    this.#open_cycle(number, step, () => {
      // The output is no longer followed: the cycle stays where it was
      // put, with the title at the top of the window, unless the question
      // the focus goes to would then be out of it.
      const { title } = this.#cycle_elements;
      title.scrollIntoView({ block: 'start' });
      this.#cycle.focus_next_act();
      this.#follower.hold(title, title.getBoundingClientRect().top);
      this.#holding = true;
    });
    this.#frame.request();
  }

  // Opens cycle `number`, chosen by the reader in the table, with its
  // title and controls in the window; at step `step`. `place`, if given,
  // puts it in the window and the focus in it, in place of the table's way.
  #open_cycle(number, step = 0, place = null) {
    this.#guard(() => {
      const cycle = this.#recorder?.cycle(number) ?? null;
      if (cycle === null)
        return;
      this.#pinned = true;
      this.#shown = cycle;
      this.#empty.hidden = true;
      this.#cycle.show(cycle, step);
      this.#cycle.tell(true);
      if (place !== null) {
        place();
        return;
      }
      this.#cycle.focus_next_act();
      const { title, controls } = this.#cycle_elements;
      if (title.getBoundingClientRect().top < 0 ||
          controls.group.getBoundingClientRect().bottom > innerHeight)
        title.scrollIntoView({ block: 'start' });
    });
  }
}
