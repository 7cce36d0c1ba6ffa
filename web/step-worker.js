// The Web Worker of stepped runs: one instance of the engine holds the machine being stepped
// and its run (the engine's own search and observers, see src/stepping), made anew for each
// machine. Requests carry an id, which their answer repeats:
//   {type: 'load', files, metafile, env, set} -> {machine, view}   (null: cannot run)
//   {type: 'step', count, breakpoints}         -> {breakpoint, view}
//   {type: 'run', breakpoints}                 -> {breakpoint, paused, view}, after
//        {type: 'progress', view} a few times a second; {type: 'pause'} stops it
//   {type: 'goTo', number}, {type: 'follow', on}, {type: 'choose', k} -> view
//   {type: 'tree'} -> DOT text;  {type: 'finish'} -> {text, verdict, width, height,
//        stepsPerRow, rgba}, after {type: 'runProgress', created, takenUp, depth} ...
import {newEngine, writeFiles} from './instance.js';

// A run at engine speed goes in calls of about this long, between which it answers.
const SLICE_MS = 40;
const PROGRESS_MS = 150;

let engine = null;
let pausing = false;

const call = (name, types, args) => JSON.parse(engine.ccall(name, 'string', types, args));

// Breakpoints as the engine takes them: -1 for none.
function breakpointArgs(breakpoints = {}) {
  return [breakpoints.state ?? -1, breakpoints.rule ?? -1, breakpoints.configuration ?? -1];
}

function step(count, breakpoints) {
  return call('web_step', ['number', 'number', 'number', 'number'],
              [count, ...breakpointArgs(breakpoints)]);
}

async function load(request) {
  engine = await newEngine(request.env, {
    onOutput() {}, onProgress() {}, onError() {},
    onRunProgress: (created, takenUp, depth) => postMessage({type: 'runProgress', created, takenUp, depth}),
  });
  writeFiles(engine, {...request.files, metafile: request.metafile});
  const loaded = call('web_step_load', ['string'], ['metafile']);
  if (!loaded.machine) return {machine: null, view: null};
  return {machine: loaded.machine, view: call('web_step_start', ['number'], [request.set])};
}

// Steps at engine speed, in slices of about SLICE_MS, until the run ends, a breakpoint or a
// choice stops it, or the page pauses it.
async function run(request) {
  pausing = false;
  let count = 256;
  let told = performance.now();
  for (;;) {
    const started = performance.now();
    const answer = step(count, request.breakpoints);
    const spent = performance.now() - started;
    const view = answer.view;
    const stuck = view.mode === 'branch' && (view.alternatives !== 1 || view.halts);
    if (answer.breakpoint || view.ended !== '' || stuck) return {...answer, paused: false};
    if (spent < SLICE_MS / 2) count = Math.min(count * 2, 2 ** 40);
    else if (spent > SLICE_MS * 2) count = Math.max(1, Math.floor(count / 2));
    if (performance.now() - told > PROGRESS_MS) {
      postMessage({type: 'progress', view});
      told = performance.now();
    }
    // The page's pause is read between two slices.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (pausing) return {breakpoint: 0, paused: true, view};
  }
}

function finish() {
  const finished = call('web_step_finish', [], []);
  const at = engine.ccall('web_step_picture', 'number', [], []);
  const bytes = engine.ccall('web_step_picture_bytes', 'number', [], []);
  finished.rgba = engine.HEAPU8.slice(at, at + bytes).buffer;
  return finished;
}

async function answer(request) {
  switch (request.type) {
    case 'load': return load(request);
    case 'step': return step(request.count, request.breakpoints);
    case 'run': return run(request);
    case 'goTo': return call('web_step_go_to', ['number'], [request.number]);
    case 'follow': return call('web_step_follow', ['number'], [request.on ? 1 : 0]);
    case 'choose': return call('web_step_choose', ['number'], [request.k]);
    case 'tree': return engine.ccall('web_step_tree', 'string', [], []);
    case 'finish': return finish();
  }
  throw new Error(`no request ${request.type}`);
}

onmessage = async (event) => {
  const request = event.data;
  if (request.type === 'pause') {
    pausing = true;
    return;
  }
  try {
    const result = await answer(request);
    const transfer = result && result.rgba ? [result.rgba] : [];
    postMessage({type: 'answer', id: request.id, result}, transfer);
  } catch (failure) {
    postMessage({type: 'answer', id: request.id,
                 failed: String(failure && failure.message || failure)});
  }
};
