// The prompt a reply answers, read off the program's output: where it
// starts, and its name for the reply field.

// Where the prompt that `output`, the text printed since the program last
// read, ends with starts: its last line, with the lines before it that it
// continues (a line that starts with a blank goes on from the one before).
export function prompt_start(output) {
  let start = output.lastIndexOf('\n') + 1;
  while (start > 0 && /[^\S\n]/.test(output[start] ?? ''))
    start = start === 1 ? 0 : output.lastIndexOf('\n', start - 2) + 1;
  return start;
}

// The name of that prompt: its lines on one line. A prompt ends with a
// colon or a question mark and a blank: where replies typed ahead of their
// prompts left several prompts on the line, the name is the last of them.
export function prompt_name(output) {
  const line = output.slice(prompt_start(output)).replace(/\s+/g, ' ').trim();
  const earlier = line.match(/^.*[:?] (?=\S)/);
  return earlier === null ? line : line.slice(earlier[0].length);
}

// The program's words in English, in a dialogue otherwise in Italian: the
// parenthesis of the question "Continuo".
const english = '(0 to exit and 1 to continue)';

// `text` cut where its language changes: [{ text, lang }], lang 'en' for
// the English words and '' for the rest, in order; nothing for no text.
export function language_parts(text) {
  const parts = [];
  let start = 0;
  for (let at = text.indexOf(english); at >= 0; at = text.indexOf(english, start)) {
    if (at > start)
      parts.push({ text: text.slice(start, at), lang: '' });
    parts.push({ text: english, lang: 'en' });
    start = at + english.length;
  }
  if (start < text.length)
    parts.push({ text: text.slice(start), lang: '' });
  return parts;
}
