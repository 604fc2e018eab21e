// Writes step_log.hpp, the C++ header by which the WebAssembly build of
// the program writes its log of steps, from the log's one description,
// step_log.mjs: its capacity and step size, its header's fields, the
// numbers of the questions, and for each kind of step a function that
// writes one, its fields as parameters in the order the page reads them.
//
// Usage: node build/step_log_header.mjs OUTPUT.hpp
import { writeFileSync } from 'node:fs';
import process from 'node:process';

import { capacity, header_fields, kinds, questions, step_size } from '../step_log.mjs';

const [output] = process.argv.slice(2);
if (output === undefined) {
  process.stderr.write('usage: node build/step_log_header.mjs OUTPUT.hpp\n');
  process.exit(2);
}

// A C++ name from the description's own, refused if it is not one.
function name(text) {
  if (!/^[a-z_][a-z0-9_]*$/i.test(text))
    throw new Error(`step_log.mjs: "${text}" cannot be a C++ name`);
  return text;
}

function writer(kind, { number, fields }) {
  const parameters = fields.map((field) => `int ${name(field)}`).join(', ');
  const stores = [`step[0] = ${number};`,
                  ...fields.map((field, i) => `step[${i + 1}] = ${field};`),
                  ...Array.from({ length: step_size - 1 - fields.length },
                                (_, i) => `step[${fields.length + 1 + i}] = 0;`)];
  return [`inline void write_${name(kind)}(int* step, ${parameters})`, '{',
          ...stores.map((store) => `    ${store}`), '}'].join('\n');
}

const header = `// The layout of the log of steps the program keeps for the page: written
// by src/web/build/step_log_header.mjs from src/web/step_log.mjs, which
// describes it for both. Not to be edited: a change goes there.
#pragma once

namespace observation {

inline constexpr int log_capacity = ${capacity};
inline constexpr int log_step_size = ${step_size};

// The questions, as a step of kind asking numbers them.
enum class question : int {
${Object.entries(questions).map(([key, value]) => `    ${name(key)} = ${value},`).join('\n')}
};

// The log: its header, then room for log_capacity steps.
struct step_log {
${header_fields.map((field) => `    int ${name(field)};`).join('\n')}
    int steps[log_capacity][log_step_size];
};

// Each kind of step, written at \`step\`: its number, then its fields.
${Object.entries(kinds).map(([kind, layout]) => writer(kind, layout)).join('\n\n')}

} // namespace observation
`;
writeFileSync(output, header);
