// "Riepilogo della classe": the teacher's side of the saved works. The
// files chosen (by the file chooser, or dropped on it) are read in the
// page, which sends them nowhere (class_files.mjs); the summary is shown:
// what was read, said once to a screen reader; the files not read, each
// with the reason; the class at a glance in words and as a chart; a row
// for each student, which opens on the student's predictions. Its words
// are class_report.mjs's; names and texts from the files go in as text.

import { read_chosen } from './class_files.mjs';
import { chart_bars, chart_name, counts_text, detail_lines, glance_lines, row_cells, row_name,
         summarize, summary_said, summary_text, unread_text } from './class_report.mjs';
import { class_workbook } from './class_workbook.mjs';
import { text_element } from './dom_text.mjs';
import { download, to_clipboard, workbook_type } from './handout.mjs';
import { work_file_name } from './saved_work.mjs';

const svg_space = 'http://www.w3.org/2000/svg';

// An SVG element `tag` with `attributes`, and `text` if given.
function svg(tag, attributes, text) {
  const made = document.createElementNS(svg_space, tag);
  for (const [name, value] of Object.entries(attributes))
    made.setAttribute(name, value);
  if (text !== undefined)
    made.textContent = text;
  return made;
}

// The chart of `glance` (see summarize()): a bar for each wrong idea, as
// long as the students whose predictions came of it, its name above it and
// the count at its end; one image, named with every count.
function chart(glance) {
  const bars = chart_bars(glance);
  const most = Math.max(1, ...bars.map(({ count }) => count));
  const image = svg('svg', { viewBox: `0 0 320 ${bars.length * 40}`, role: 'img',
                             'aria-label': chart_name(glance), class: 'class-chart' });
  bars.forEach(({ label, count }, i) => {
    const width = (count / most) * 280;
    image.append(svg('text', { x: 0, y: i * 40 + 14 }, label),
                 svg('rect', { x: 0, y: i * 40 + 19, width: Math.max(width, 1), height: 14 }),
                 svg('text', { x: width + 4, y: i * 40 + 31 }, `${count}`));
  });
  return image;
}

export class class_view {
  #elements;
  #reading = 0;
  #summary = null;

  // `elements`: the file chooser, the zone around it that takes a drop,
  // the status line of what was read, the list of files not read, the
  // glance's list and chart's box, the table's body, the part shown once a
  // summary is made, its controls that save and copy it, and the status
  // line of what they did.
  constructor(elements) {
    this.#elements = elements;
    const { chooser, drop, rows, save, copy, note } = elements;
    chooser.addEventListener('change', () => this.#read([...chooser.files]));
    drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      this.#read([...event.dataTransfer.files]);
    });
    // A student's name opens the row's detail, and closes it.
    rows.addEventListener('click', (event) => {
      const button = event.target.closest('button[aria-controls]');
      if (button === null)
        return;
      const open = button.getAttribute('aria-expanded') !== 'true';
      button.setAttribute('aria-expanded', `${open}`);
      document.getElementById(button.getAttribute('aria-controls')).hidden = !open;
    });
    // What a control did, told: emptied first, so that the same is told again.
    const told = async (said) => {
      note.textContent = '';
      note.textContent = await said;
    };
    save.addEventListener('click', () => told(this.#save()));
    copy.addEventListener('click', () => told(to_clipboard(summary_text(this.#summary))
      .then((copied) => (copied ? summary_said.copied : summary_said.not_copied))));
  }

  // Saves the summary as a workbook named after the day: a sheet of the
  // students, and one of every prediction.
  async #save() {
    const date = new Date();
    const name = work_file_name(date, 'riepilogo della classe', 'xlsx');
    download(new Blob([await class_workbook(this.#summary, date)], { type: workbook_type }), name);
    return summary_said.saved(name);
  }

  // Reads `files` and shows their summary; what was read is told once it
  // is. A choice made while the last is read replaces it.
  async #read(files) {
    if (files.length === 0)
      return;
    const reading = ++this.#reading;
    const { status } = this.#elements;
    status.textContent = '';
    const summary = summarize(await read_chosen(files));
    if (reading !== this.#reading)
      return;
    this.#summary = summary;
    this.#show(summary);
    status.textContent = counts_text(summary);
  }

  #show(summary) {
    const { unread, glance, chart_box, rows, shown, note } = this.#elements;
    unread.replaceChildren(...summary.unread.map((file) => text_element('li', unread_text(file))));
    glance.replaceChildren(...glance_lines(summary.glance).map((line) => text_element('li', line)));
    chart_box.replaceChildren(chart(summary.glance));
    rows.replaceChildren(...summary.rows.flatMap((row, i) => {
      const id = `class-detail-${i}`;
      const name = document.createElement('th');
      name.scope = 'row';
      const button = text_element('button', row_name(row));
      button.type = 'button';
      button.setAttribute('aria-expanded', 'false');
      button.setAttribute('aria-controls', id);
      name.append(button);
      const line = document.createElement('tr');
      line.append(name, ...row_cells(row).map((cell) => text_element('td', cell)));
      const detail = document.createElement('tr');
      detail.id = id;
      detail.hidden = true;
      const cell = document.createElement('td');
      cell.colSpan = 7;
      cell.append(...detail_lines(row).map((text) => text_element('p', text)));
      detail.append(cell);
      return [line, detail];
    }));
    note.textContent = '';
    shown.hidden = false;
  }
}
