// The page: a machine edited in place, run by the program compiled to WebAssembly in a Web
// Worker, its output, verdict and messages shown, and a link that carries it; and stepped,
// run at a speed, its configurations shown, in a second worker (stepping.js).
import {Pane} from './editor.js';
import {Engine} from './engine.js';
import {KINDS, defaultName, emptyMachine, fields, fileName, fragmentOf, machineOfRow, parseFragment,
        runFiles} from './machine.js';
import {RunOutput} from './output.js';
import {parseRuleRows, readReport, verdictText} from './report.js';
import {SteppingPanel} from './stepping.js';

const TITLES = {dsc: 'Description', sta: 'States', abt: 'Alphabet', rul: 'Rules'};
const SETTINGS = ['TESSELITE_TRACE', 'TESSELITE_MAX_CONFIGURATIONS', 'TESSELITE_MAX_MEMORY',
                  'TESSELITE_ACCELERATE', 'TESSELITE_MERGE'];
// The kind of pane a file goes to by the ending of its name.
const ENDINGS = {'.dsc': 'dsc', '.sta': 'sta', '.abt': 'abt', '.rul': 'rul', '.in': 'in'};

const $ = (id) => document.getElementById(id);
const engine = new Engine();
const panes = {};
let inputs = [];
let currentSet = 0;
let lastOutput = null;
let examples = {machines: [], texts: {}};

let stepping = null;

function edited() {
  $('share-link').href = fragmentOf(readMachine());
  stepping?.forget();
}

function buildPanes() {
  for (const kind of KINDS) {
    panes[kind] = new Pane(TITLES[kind], edited);
    panes[kind].element.dataset.kind = kind;
    $('panes').append(panes[kind].element);
  }
  panes.in = new Pane('Input words', () => {
    inputs[currentSet] = {name: panes.in.name, text: panes.in.text};
    edited();
  });
  panes.in.element.dataset.kind = 'in';
  $('input-pane').append(panes.in.element);
}

function showSet(index) {
  currentSet = index;
  stepping?.forget();
  panes.in.set(inputs[index].name, inputs[index].text);
  const tabs = inputs.map((input, k) => {
    const tab = document.createElement('button');
    tab.type = 'button';
    tab.role = 'tab';
    tab.textContent = `Set ${k + 1}`;
    tab.title = input.name;
    tab.setAttribute('aria-selected', String(k === index));
    tab.addEventListener('click', () => showSet(k));
    return tab;
  });
  $('set-tabs').replaceChildren(...tabs);
  $('remove-set').disabled = inputs.length < 2;
  showMessagesOfSet();
}

function setMachine(machine) {
  $('tapes').value = machine.tapes;
  for (const kind of KINDS) panes[kind].set(machine.files[kind].name, machine.files[kind].text);
  inputs = machine.inputs.map((input) => ({...input}));
  for (const name of SETTINGS) $(name).value = machine.settings[name] || '';
  $('tapes-note').textContent = '';
  lastMessages = [];
  showSet(0);
  edited();
}

function readMachine() {
  const files = {};
  for (const kind of KINDS) {
    files[kind] = {name: fileName(panes[kind].name || defaultName(kind)), text: panes[kind].text};
  }
  const settings = {};
  for (const name of SETTINGS) {
    const value = $(name).value.trim();
    if (value !== '') settings[name] = value;
  }
  const names = new Set();
  const sets = inputs.map((input, k) => {
    let name = fileName(input.name || defaultName('in', k));
    // Two sets of one name would be one file.
    while (names.has(name)) name = `set${k + 1}-${name}`;
    names.add(name);
    return {name, text: input.text};
  });
  return {tapes: $('tapes').value, files, inputs: sets, settings};
}

// ---- Messages beside the lines ----

let lastMessages = [];

function showMessages(messages) {
  lastMessages = messages;
  const machine = readMachine();
  for (const kind of KINDS) {
    panes[kind].setMessages(messages.filter((m) => m.file === machine.files[kind].name));
    panes[kind].showFirstNote();
  }
  const tapes = messages.filter((m) => m.tapes).map((m) => m.text);
  $('tapes-note').textContent = tapes.join(' · ');
  showMessagesOfSet();
  panes.in.showFirstNote();
  $('messages').replaceChildren(...messages.map((message) => messageItem(message, machine)));
}

// A message in the run's list, with the pane and line it concerns; a click shows them.
function messageItem(message, machine) {
  const item = document.createElement('li');
  item.className = message.severity === 'FATAL ERROR' ? 'fatal' : 'warning';
  item.textContent = message.text;
  const kind = KINDS.find((k) => machine.files[k].name === message.file);
  const set = machine.inputs.findIndex((input) => input.name === message.file);
  if (kind || set >= 0) {
    const where = document.createElement('button');
    where.type = 'button';
    where.className = 'where';
    const title = kind ? TITLES[kind] : `Set ${set + 1}`;
    where.textContent = message.row > 0 ? `${title}, line ${message.row}` : title;
    where.addEventListener('click', () => {
      if (set >= 0) showSet(set);
      const pane = kind ? panes[kind] : panes.in;
      pane.showLine(message.row);
    });
    item.append(' ', where);
  }
  return item;
}

function showMessagesOfSet() {
  const name = readMachine().inputs[currentSet]?.name;
  panes.in.setMessages(lastMessages.filter((m) => m.file === name));
}

// ---- Running ----

let programRunning = false;
// The machine and settings whose output the page shows or is making.
let programKey = null;

function running(on) {
  programRunning = on;
  $('cancel-button').disabled = !on && stepping?.running === null;
}

// What the program's output depends on: the files and the settings.
function programOf(machine) {
  return JSON.stringify({...runFiles(machine), env: machine.settings});
}

// Run: the stepped run at the chosen speed up to its end or a breakpoint, and the program's
// whole output once it ends; alongside it when the run goes at engine speed from its start
// with no breakpoint, as the output will then be wanted.
async function runAll() {
  const speed = $('speed').value;
  let loaded = false;
  await stepping.guarded((async () => {
    loaded = await stepping.ensureLoaded();
  })());
  if (!loaded) {
    if (programKey !== programOf(readMachine())) await run();
    return;
  }
  // A run that ended goes again from its start.
  if (stepping.view.ended !== '') await stepping.reset();
  if (speed === 'engine' && stepping.atStart() && !stepping.hasBreakpoints()) run();
  $('cancel-button').disabled = false;
  await stepping.guarded(stepping.run(speed));
  $('cancel-button').disabled = !programRunning;
}

function cancel() {
  engine.cancel();
  stepping.pause();
}

async function run() {
  if (programRunning) return;
  const machine = readMachine();
  programKey = programOf(machine);
  const {files, metafile} = runFiles(machine);
  const output = new RunOutput();
  lastOutput = output;
  $('output').textContent = '';
  $('verdict').textContent = '';
  $('verdict').dataset.state = 'running';
  $('verdict').dataset.verdict = '';
  $('download').disabled = true;
  showMessages([]);
  running(true);
  const started = performance.now();
  const elapsed = () => ((performance.now() - started) / 1000).toFixed(1);
  let progress = '';
  let drawn = 0;
  const drawStatus = () => {
    $('progress').textContent = `${progress || 'Running'} · ${output.bytes.toLocaleString('en-US')} bytes of output · ${elapsed()} s`;
  };
  const timer = setInterval(drawStatus, 250);
  const answer = await engine.request(
      {type: 'run', files, metafile, env: machine.settings, rules: machine.files.rul.name,
       tapes: Number(fields(machine.tapes).join('')) || 1},
      (message) => {
        if (message.type === 'output') {
          output.add(message.bytes);
          // A long trace is drawn a few times a second, not block by block.
          if (performance.now() - drawn > 500) {
            $('output').textContent = output.shown();
            drawn = performance.now();
          }
        } else if (message.type === 'progress') {
          progress = message.text;
        }
      });
  clearInterval(timer);
  running(false);
  $('output').textContent = output.shown();
  // The verdict, the report and the statistics stand at the end.
  $('output').scrollTop = $('output').scrollHeight;
  $('download').disabled = output.bytes === 0;
  if (answer.type === 'done') {
    const report = readReport(output.reportLines(), machine, parseRuleRows(answer.ruleRows));
    $('verdict').textContent = verdictText(report.verdicts);
    $('verdict').dataset.state = 'done';
    const kinds = new Set(report.verdicts.map((entry) => entry.verdict));
    $('verdict').dataset.verdict = kinds.size === 1 ? [...kinds][0] : '';
    $('progress').textContent =
        `Ran in ${answer.seconds.toFixed(3)} s · ${output.bytes.toLocaleString('en-US')} bytes of output · exit status ${answer.status}`;
    showMessages(report.messages);
  } else if (answer.type === 'cancelled') {
    $('verdict').dataset.state = 'cancelled';
    $('progress').textContent = `Cancelled after ${elapsed()} s`;
  } else {
    $('verdict').dataset.state = 'failed';
    $('verdict').textContent = `The engine stopped: ${answer.reason}`;
  }
}

function download() {
  if (!lastOutput) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(lastOutput.blob());
  link.download = 'tesselite-output.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- Machines from elsewhere ----

function notice(text) {
  $('notice').textContent = text;
}

async function loadExamples() {
  try {
    const response = await fetch('examples.json');
    examples = await response.json();
  } catch {
    return;
  }
  for (const [k, example] of examples.machines.entries()) {
    const option = document.createElement('option');
    option.value = String(k);
    option.textContent = example.title;
    $('example').append(option);
  }
}

function chooseExample(index) {
  const example = examples.machines[index];
  if (!example) return;
  const {machine, reason} = machineOfRow(example.row, examples.texts);
  if (!machine) {
    notice(reason);
    return;
  }
  machine.settings = {...example.settings};
  setMachine(machine);
  notice(`${example.metafile}, row ${example.number}`);
}

// Files from disk: a metafile brings its first row's machine with the files it names; the
// others go to the pane their name's ending says.
async function openFiles(fileList) {
  const texts = {};
  for (const file of fileList) texts[fileName(file.name)] = await file.text();
  const metafile = Object.keys(texts).find((name) => {
    const row = (texts[name].split('\n')[0] || '');
    return fields(row).length >= 6 && /^\d+$/.test(fields(row)[1]);
  });
  if (metafile) {
    const {machine, reason} = machineOfRow(texts[metafile].split('\n')[0], texts);
    if (machine) {
      setMachine(machine);
      notice(`${metafile}, row 1`);
      return;
    }
    notice(`${metafile}: ${reason}`);
    return;
  }
  const machine = readMachine();
  let newInputs = [];
  for (const [name, text] of Object.entries(texts)) {
    const kind = ENDINGS[name.slice(name.lastIndexOf('.'))];
    if (kind === 'in') newInputs.push({name, text});
    else if (kind) machine.files[kind] = {name, text};
  }
  if (newInputs.length > 0) machine.inputs = newInputs;
  setMachine(machine);
  notice(`${Object.keys(texts).length} files opened`);
}

async function importLine(line, settings = {}) {
  const answer = await engine.request({type: 'import', line});
  if (answer.type !== 'imported') {
    notice(`Not a machine in the standard text format: ${answer.reason}`);
    return false;
  }
  const {machine, reason} = machineOfRow(answer.metafile.split('\n')[0], answer.files);
  if (!machine) {
    notice(reason);
    return false;
  }
  machine.settings = settings;
  setMachine(machine);
  notice('Imported from the standard text format');
  return true;
}

async function openFragment() {
  const asked = parseFragment(location.hash);
  if (!asked) return;
  if (asked.line !== undefined) {
    if (!(await importLine(asked.line, asked.settings))) return;
  } else {
    setMachine(asked.machine);
  }
  if (asked.run) await runAll();
}

function start() {
  // The engine starts at once, so that it is ready when a run is asked for.
  engine.ensureWorker();
  buildPanes();
  setMachine(emptyMachine());
  $('tapes').addEventListener('input', edited);
  for (const name of SETTINGS) $(name).addEventListener('change', edited);
  stepping = new SteppingPanel({
    machineRun: () => ({...runFiles(readMachine()), env: readMachine().settings, set: currentSet}),
    // A machine that cannot be stepped gets the program's messages from its run.
    onLoaded: (valid) => {
      if (!valid && !programRunning) run();
    },
    onEnded: () => {
      if (!programRunning && programKey !== programOf(readMachine())) run();
    },
  });
  $('run-button').addEventListener('click', runAll);
  $('cancel-button').addEventListener('click', cancel);
  $('download').addEventListener('click', download);
  $('example').addEventListener('change', (event) => chooseExample(Number(event.target.value)));
  $('open-files').addEventListener('change', async (event) => {
    await openFiles(event.target.files);
    event.target.value = '';
  });
  $('import').addEventListener('submit', (event) => {
    event.preventDefault();
    importLine($('import-line').value);
  });
  $('add-set').addEventListener('click', () => {
    inputs.push({name: defaultName('in', inputs.length), text: ''});
    showSet(inputs.length - 1);
    edited();
  });
  $('remove-set').addEventListener('click', () => {
    if (inputs.length < 2) return;
    inputs.splice(currentSet, 1);
    showSet(Math.min(currentSet, inputs.length - 1));
    edited();
  });
  $('share').addEventListener('click', async () => {
    const link = new URL(fragmentOf(readMachine()), location.href).href;
    try {
      await navigator.clipboard.writeText(link);
      notice('Link copied');
    } catch {
      notice('Link in the address bar');
    }
    history.replaceState(null, '', link);
  });
  window.addEventListener('hashchange', openFragment);
  loadExamples().then(openFragment);
}

start();
