// The verdict of tools/mutate: reads Stryker's report (REPORT, a JSON
// report) and the mutants known to change nothing (LIST, see
// equivalent.txt), prints the score and every mutant that survived and is
// not in the list, and every one in the list that no longer survives.
// Exits with 1 if a mutant survived that the list does not explain.
// Usage: node verdict.mjs REPORT LIST
import { readFileSync } from 'node:fs';
import process from 'node:process';

const [report_file, list_file] = process.argv.slice(2);
const report = JSON.parse(readFileSync(report_file, 'utf8'));

// A mutant as the list names it: its file, the code it changes (blanks
// collapsed, cut at 100 characters) and what replaces it.
function name_of(file, source, mutant) {
  const lines = source.split('\n');
  const { start, end } = mutant.location;
  const text = start.line === end.line
    ? lines[start.line - 1].slice(start.column - 1, end.column - 1)
    : [lines[start.line - 1].slice(start.column - 1), ...lines.slice(start.line, end.line - 1),
       lines[end.line - 1].slice(0, end.column - 1)].join('\n');
  const cut = (code) => {
    const one_line = code.replace(/\s+/g, ' ').trim();
    return one_line.length > 100 ? `${one_line.slice(0, 100)}…` : one_line;
  };
  return `${file}: ${cut(text)} → ${cut(mutant.replacement ?? mutant.mutatorName)}`;
}

// The list: a mutant's name on a line of its own (as above), then lines
// indented that say why it changes nothing; # starts a comment.
const listed = new Set(readFileSync(list_file, 'utf8').split('\n')
  .filter((line) => line !== '' && !line.startsWith('#') && !/^\s/.test(line)));

const counts = {};
const unexplained = [];
const surviving = new Set();
for (const [file, { source, mutants }] of Object.entries(report.files)) {
  for (const mutant of mutants) {
    counts[mutant.status] = (counts[mutant.status] ?? 0) + 1;
    if (mutant.status !== 'Survived' && mutant.status !== 'NoCoverage')
      continue;
    const name = name_of(file, source, mutant);
    surviving.add(name);
    if (!listed.has(name))
      unexplained.push(`${file}:${mutant.location.start.line}:${mutant.location.start.column} ` +
                       `${mutant.mutatorName} (${mutant.status})\n  ${name}`);
  }
}
const detected = (counts.Killed ?? 0) + (counts.Timeout ?? 0);
const valid = detected + (counts.Survived ?? 0) + (counts.NoCoverage ?? 0);
const stale = [...listed].filter((name) => !surviving.has(name));

console.log(`mutants: ${Object.entries(counts).map(([k, v]) => `${v} ${k}`).join(', ')}`);
for (const line of unexplained)
  console.log(`survived, not in ${list_file}:\n${line}`);
for (const name of stale)
  console.log(`listed, but no longer survives: ${name}`);
const score = (100 * detected / valid).toFixed(1);
if (unexplained.length > 0) {
  console.log(`FAILED: mutation score ${score}% (${detected} of ${valid}); ` +
              `${unexplained.length} survivors not explained`);
  process.exit(1);
}
console.log(`mutation score ${score}% (${detected} of ${valid}); the ${valid - detected} ` +
            `survivors are the equivalent mutants listed${stale.length > 0
              ? `, ${stale.length} listed no longer survive` : ''}`);
