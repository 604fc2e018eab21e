// The verdict of tools/mutate: reads Stryker's report (REPORT, a JSON
// report) and the mutants known to change nothing (LIST, see
// equivalent.txt), prints the score and every mutant that survived and is
// not in the list, and every one in the list that no longer survives.
// With PREVIOUS, the results a run started from (incremental.json as
// committed), it also fails if the score, to a tenth of a percent as
// printed, is below PREVIOUS's.
// Exits with 1 if a mutant survived that the list does not explain.
// Usage: node verdict.mjs REPORT LIST [PREVIOUS]
import { readFileSync } from 'node:fs';
import process from 'node:process';

const [report_file, list_file, previous_file] = process.argv.slice(2);
const report = JSON.parse(readFileSync(report_file, 'utf8'));

// A mutant as the list names it: its file and its place there (line and
// column, as Stryker reports them), the code it changes (blanks collapsed,
// cut at 100 characters) and what replaces it. The place makes one entry
// excuse one mutant: another of the same shape elsewhere is not excused.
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
  return `${file}:${start.line}:${start.column}: ${cut(text)} → ` +
         `${cut(mutant.replacement ?? mutant.mutatorName)}`;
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
      unexplained.push(`${mutant.mutatorName} (${mutant.status})\n  ${name}`);
  }
}
// The mutants killed or timed out, and those that count (the others are
// errors of the run or mutants it cannot run), of a report's counts by status.
function tally(by_status) {
  const detected = (by_status.Killed ?? 0) + (by_status.Timeout ?? 0);
  const valid = detected + (by_status.Survived ?? 0) + (by_status.NoCoverage ?? 0);
  return { detected, valid, score: (100 * detected / valid).toFixed(1) };
}

const { detected, valid, score } = tally(counts);
const stale = [...listed].filter((name) => !surviving.has(name));

console.log(`mutants: ${Object.entries(counts).map(([k, v]) => `${v} ${k}`).join(', ')}`);
for (const line of unexplained)
  console.log(`survived, not in ${list_file}:\n${line}`);
for (const name of stale)
  console.log(`listed, but no longer survives: ${name}`);
if (unexplained.length > 0) {
  console.log(`FAILED: mutation score ${score}% (${detected} of ${valid}); ` +
              `${unexplained.length} survivors not explained`);
  process.exit(1);
}
if (previous_file) {
  const previous = JSON.parse(readFileSync(previous_file, 'utf8'));
  const before = tally(Object.values(previous.files).flatMap(({ mutants }) => mutants)
    .reduce((by_status, { status }) => ({ ...by_status, [status]: (by_status[status] ?? 0) + 1 }),
            {}));
  if (Number(score) < Number(before.score)) {
    console.log(`FAILED: mutation score ${score}% (${detected} of ${valid}), below the ` +
                `${before.score}% (${before.detected} of ${before.valid}) of ${previous_file}`);
    process.exit(1);
  }
}
console.log(`mutation score ${score}% (${detected} of ${valid}); the ${valid - detected} ` +
            `survivors are the equivalent mutants listed${stale.length > 0
              ? `, ${stale.length} listed no longer survive` : ''}`);
