// What the page reads back from the program's text output: the verdict of each input-words
// set, and each message with the file and the row it concerns, found from the message's own
// words and from where it stands (inside a set's processing).

// "[ turing-m    , 260 ] FATAL ERROR : text"
const MESSAGE = /^\[ [^,]+, *\d+ \] (FATAL ERROR|WARNING    |-----------) : (.*)$/;
// A message of several lines goes on under its text.
const CONTINUED = /^ {22}(\S.*)$/;
const SET_BEGIN = /Set# *(\d+) : BEGIN/;
const RESULT = /Result : Input word\(s\) (ACCEPTED|REJECTED|UNDECIDED)/;
const CANNOT_RUN = "Can't invoke this Nondeterministic Turing Machine";
const INVALID_WORDS = 'Invalid input words';

// The rows of the alphabet file: the blank symbols, the internal symbols, the input symbols.
const ALPHABET_ROWS = {'Empty symbols': 1, 'Internal': 2, 'Input': 3};

// The row numbers of each rule of the table, from the engine (web_rule_rows): "4\n1 6\n".
export function parseRuleRows(text) {
  return text.split('\n').filter((line) => line !== '').map((line) => line.split(' ').map(Number));
}

// Where a message points: {file, row} (row 0: the file as a whole), {tapes: true}, or null
// for the machine as a whole.
function placeOf(text, context, machine, ruleRows) {
  const rule = /^Transition Line#(\d+)(?:-(\d+))?/.exec(text);
  if (rule) {
    const rows = ruleRows[Number(rule[1])] || [];
    const row = rule[2] ? rows[Number(rule[2]) - 1] : rows[0];
    return {file: machine.files.rul.name, row: row || 0};
  }
  const named = /<([^<>]*)>/.exec(text);
  if (named && fileNames(machine).includes(named[1])) {
    const row = /Row#(\d+)/.exec(text.slice(named.index));
    return {file: named[1], row: row ? Number(row[1]) : 0};
  }
  if (/number of tapes/i.test(text) || /Number-Of-Tapes/.test(text)) return {tapes: true};
  const alphabet = /^(?:Sorry\. )?(Empty symbols|Internal|Input) alphabet -> symbol/.exec(text);
  if (alphabet) return {file: machine.files.abt.name, row: ALPHABET_ROWS[alphabet[1]]};
  if (/^Alphabets -> symbol/.test(text)) return {file: machine.files.abt.name, row: 0};
  const state = /^State <([^<>]*)>/.exec(text);
  if (state) return {file: machine.files.sta.name, row: rowWithField(machine.files.sta.text, state[1])};
  const input = machine.inputs[context.set - 1];
  const tape = /^(?:Tape#|No input word for tape#)(\d+)/.exec(text);
  if (tape && input) return {file: input.name, row: Number(tape[1]) + 1};
  if (/^(Number of input words|No input words)/.test(text) && input) {
    return {file: input.name, row: 0};
  }
  if (/^No transition function/.test(text)) return {file: machine.files.rul.name, row: 0};
  return null;
}

function fileNames(machine) {
  return [...Object.values(machine.files).map((file) => file.name),
          ...machine.inputs.map((input) => input.name)];
}

// The first row (from 1) of `text` that holds `field`; 0 when none does.
function rowWithField(text, field) {
  const rows = text.split('\n');
  const k = rows.findIndex((row) => row.split(/\s+/).includes(field));
  return k + 1;
}

// {verdicts: [{set, verdict}], messages: [{severity, text, file, row, tapes}]} of an output.
// A set that could not run has the first fatal message of its processing as its verdict; a
// machine that could not run has one verdict, the first fatal message of the row.
export function readReport(output, machine, ruleRows) {
  const verdicts = [];
  const messages = [];
  const context = {set: 0};
  let firstFatal = null;
  let setFatal = null;
  let pending = null;
  for (const line of output.split('\n')) {
    const continued = CONTINUED.exec(line);
    if (continued && pending) {
      pending.text += ' ' + continued[1];
      continue;
    }
    settle();
    const begin = SET_BEGIN.exec(line);
    const result = RESULT.exec(line);
    const message = MESSAGE.exec(line);
    if (begin) {
      context.set = Number(begin[1]);
      setFatal = null;
    } else if (result) {
      verdicts.push({set: context.set, verdict: result[1]});
    } else if (message) {
      pending = {severity: message[1], text: message[2]};
    }
  }
  settle();
  return {verdicts, messages};

  // The message read last, now that its lines are all read.
  function settle() {
    if (!pending) return;
    const {severity, text} = pending;
    pending = null;
    if (severity === 'FATAL ERROR') {
      if (text === CANNOT_RUN) {
        verdicts.push({set: 0, verdict: firstFatal || text});
      } else if (text === INVALID_WORDS) {
        verdicts.push({set: context.set, verdict: setFatal || text});
      }
      if (firstFatal === null) firstFatal = text;
      if (setFatal === null) setFatal = text;
    }
    const place = placeOf(text, context, machine, ruleRows);
    messages.push({severity: severity.trim(), text, ...place});
  }
}

// The text of the verdict element: the verdict of each set, or the reason the machine
// cannot run.
export function verdictText(verdicts) {
  return verdicts.map((entry) => entry.verdict).join(', ');
}
