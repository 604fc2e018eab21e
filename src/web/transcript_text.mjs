// The transcript as text, as it is shown: to copy, or to save (see
// saved_work.mjs).

// The text of the transcript: `note`, the note that the oldest lines are no
// longer shown ('' when none is shown), then each of `runs`, earlier runs
// first, as { text, closing }: what the run showed, and the line that closes
// it ('' for the run going on). A blank line stands for the rule between two
// runs. Every line ends with a line feed, the last one too.
export function transcript_text(note, runs) {
  const blocks = runs.map(({ text, closing }) => ended(ended(text) + closing))
    .filter((block) => block !== '');
  return (ended(note) + blocks.join('\n')).replace(/\r\n?/g, '\n');
}

// `text` with a line end after its last line, if it has a last line.
function ended(text) {
  return text === '' || text.endsWith('\n') ? text : `${text}\n`;
}
