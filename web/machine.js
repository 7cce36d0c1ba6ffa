// A machine as the page holds it: the tape count (as text, checked by the program) and the texts of its five kinds of file,
// each with the name it has in the run (the names appear in the program's output), and the
// settings of its run. Plain data: {tapes, files: {dsc, sta, abt, rul: {name, text}},
// inputs: [{name, text}], settings: {TESSELITE_VAR: VALUE}}.

export const KINDS = ['dsc', 'sta', 'abt', 'rul'];

// The names a machine's files get when nothing names them (a link, a new machine).
export function defaultName(kind, index = 0) {
  return kind === 'in' ? `machine${index + 1}.in` : `machine.${kind}`;
}

export function emptyMachine() {
  const files = {};
  for (const kind of KINDS) files[kind] = {name: defaultName(kind), text: ''};
  return {tapes: '1', files, inputs: [{name: defaultName('in'), text: ''}], settings: {}};
}

// The fields of a text line as the program splits them: runs of non-blank characters.
export function fields(line) {
  return line.split(/[ \t\r\v\f]+/).filter((field) => field !== '');
}

// A file name the program's metafile can hold: one field, no folder.
export function fileName(name) {
  const base = name.split(/[\\/]/).pop();
  return base.replace(/\s+/g, '_') || 'file';
}

// The machine of a metafile row (DSC TAPES STA ABT RUL IN...), its files taken from
// `texts` (name -> text); null, with the reason, when the row or a file is missing.
export function machineOfRow(row, texts) {
  const names = fields(row);
  if (names.length < 6) return {reason: 'a metafile row names six files or more'};
  const [dsc, tapes, sta, abt, rul, ...inputs] = names;
  const missing = [dsc, sta, abt, rul, ...inputs].filter((name) => !(name in texts));
  if (missing.length > 0) return {reason: `missing files: ${missing.join(', ')}`};
  const file = (name) => ({name, text: texts[name]});
  return {
    machine: {
      tapes,
      files: {dsc: file(dsc), sta: file(sta), abt: file(abt), rul: file(rul)},
      inputs: inputs.map(file),
      settings: {},
    },
  };
}

// The one-row metafile the page runs, and every file it names.
export function runFiles(machine) {
  const files = {};
  for (const kind of KINDS) files[machine.files[kind].name] = machine.files[kind].text;
  for (const input of machine.inputs) files[input.name] = input.text;
  const names = KINDS.map((kind) => machine.files[kind].name);
  // The count is one field of the row; none at all is the count the program refuses.
  const tapes = fields(machine.tapes).join('') || '0';
  const row = [names[0], tapes, names[1], names[2], names[3],
               ...machine.inputs.map((input) => input.name)];
  return {files, metafile: row.join(' ') + '\n'};
}

// The link fragment that carries a machine: #tapes=N&dsc=...&sta=...&abt=...&rul=...&in=...
// (each text percent-encoded, one in= per input-words file), its settings as
// &TESSELITE_VAR=VALUE, and &run to run it when the page opens.
export function fragmentOf(machine, run = false) {
  const parts = [`tapes=${encodeURIComponent(machine.tapes)}`];
  for (const kind of KINDS) parts.push(`${kind}=${encodeURIComponent(machine.files[kind].text)}`);
  for (const input of machine.inputs) parts.push(`in=${encodeURIComponent(input.text)}`);
  for (const [name, value] of Object.entries(machine.settings)) {
    parts.push(`${name}=${encodeURIComponent(value)}`);
  }
  if (run) parts.push('run');
  return '#' + parts.join('&');
}

// A percent-encoded text; one that is not well encoded stands as it is.
function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// What a fragment asks for: {machine, run} for the long form, {line, run} for the compact
// #bb=LINE (a machine in the standard busy beaver text format), or null.
export function parseFragment(fragment) {
  const text = fragment.replace(/^#/, '');
  if (text === '') return null;
  const machine = emptyMachine();
  machine.inputs = [];
  let run = false;
  let line = null;
  let any = false;
  for (const part of text.split('&')) {
    const equals = part.indexOf('=');
    const key = equals < 0 ? part : part.slice(0, equals);
    const value = equals < 0 ? '' : decoded(part.slice(equals + 1));
    if (key === 'run') {
      run = true;
    } else if (key === 'tapes') {
      machine.tapes = value;
      any = true;
    } else if (KINDS.includes(key)) {
      machine.files[key].text = value;
      any = true;
    } else if (key === 'in') {
      machine.inputs.push({name: defaultName('in', machine.inputs.length), text: value});
      any = true;
    } else if (key === 'bb') {
      line = value;
    } else if (key.startsWith('TESSELITE_')) {
      machine.settings[key] = value;
    }
  }
  if (line !== null) return {line, settings: machine.settings, run};
  if (!any) return null;
  if (machine.inputs.length === 0) machine.inputs.push({name: defaultName('in'), text: ''});
  return {machine, run};
}
