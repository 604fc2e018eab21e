// Reading what Orca said from its debug log, and what reached the
// synthesizer from speech-dispatcher's log. Pure: text in, text out.

// Orca's debug log: each utterance is an entry
//   HH:MM:SS.ffffff - SPEECH OUTPUT: 'text'{voice}
// (or 'text' {voice}, 'text' voice=kind{voice}), where every line end
// inside the text is followed by 18 blanks, the width of the time stamp.
const entry_start = /^\d\d:\d\d:\d\d\.\d{6} - /;
const speech_start = /^\d\d:\d\d:\d\d\.\d{6} - SPEECH OUTPUT: '/;
const continuation = ' '.repeat(18);

// Where the text of an entry ends: at the quote before the voice, which is
// a dictionary on the entry's last line, after the voice's kind if it is
// not the default one ('text' voice=system{...}).
function text_end(text) {
  return text.search(/'(?: voice=[\w-]+)? ?\{[^\n]*\}$/);
}

// The utterances in `log`, the debug log's text, in order, with their line
// ends; an entry still being written (its voice not there yet, or the last
// line without its line end) is left for later.
export function utterances(log) {
  const lines = log.split('\n');
  lines.pop(); // after the last line end: a line still being written, or nothing
  const said = [];
  for (let i = 0; i < lines.length; ++i) {
    const start = speech_start.exec(lines[i]);
    if (start === null)
      continue;
    let text = lines[i].slice(start[0].length);
    while (text_end(text) < 0 && i + 1 < lines.length && lines[i + 1].startsWith(continuation) &&
           !entry_start.test(lines[i + 1]))
      text += `\n${lines[++i].slice(continuation.length)}`;
    if (text_end(text) >= 0)
      said.push(text.slice(0, text_end(text)));
  }
  return said;
}

// speech-dispatcher's log at LogLevel 5: the text of each message once its
// own rules have replaced the symbols it speaks by words, as it is put in
// SSML for the synthesizer (a character spoken alone is put as it is):
//   [Wed Dec 16 16:21:08 2026 : 32489] speechd:     unescaped ssml 'text' to '<speak>...'
// The text may hold line ends, never the start of another entry.
export function synthesized(log) {
  const entry = /unescaped ssml '((?:(?!\n\[\w{3} \w{3} )[\s\S])*?)' to '/g;
  return [...log.matchAll(entry)].map((match) => match[1]);
}
