// The stepped run of the machine in the panes, on one of its input-words sets: Run, Step,
// Back, Pause, Reset at a speed, breakpoints, one branch followed, and what the page shows
// of each configuration (tapes, the trace's text, the state diagram, the search's level and
// tree), all from the engine's own search in the stepping worker.
import {StateDiagram, TreePicture} from './pictures.js';
import {SpaceTimeView} from './spacetime.js';
import {Stepper} from './stepper.js';
import {TapesView} from './tapes.js';

const $ = (id) => document.getElementById(id);
// The tree is drawn again at most this often while it grows.
const TREE_EVERY_MS = 300;
// The alternatives offered as buttons at a choice of the branch followed.
const MOST_CHOICES = 100;

const count = (n) => n.toLocaleString('en-US');

export class SteppingPanel {
  // machineRun(): {files, metafile, env, set} of the machine in the panes;
  // onLoaded(valid): the machine was read, and can run (or not);
  // onEnded(view): the run came to its end.
  constructor({machineRun, onLoaded, onEnded}) {
    this.machineRun = machineRun;
    this.onLoaded = onLoaded;
    this.onEnded = onEnded;
    this.stepper = new Stepper();
    this.tapes = new TapesView($('tapes-view'));
    this.diagram = new StateDiagram($('diagram'));
    this.tree = new TreePicture($('tree'));
    this.spaceTime = new SpaceTimeView($('spacetime'), $('spacetime-zoom'), $('spacetime-info'));
    this.key = null;
    this.machine = null;
    this.view = null;
    this.running = null;  // 'engine', 'animated' or null
    this.treeDrawn = 0;
    this.treeTimer = null;
    this.endShown = false;
    this.stepper.onProgress = (view) => this.show(view);
    this.stepper.onRunProgress = (progress) => {
      $('spacetime-info').textContent = `Running: ${count(progress.takenUp)} configurations taken up`;
    };
    const on = (id, event, act) => $(id).addEventListener(event, () => this.guarded(act()));
    on('step-button', 'click', () => this.step());
    on('back-button', 'click', () => this.back());
    on('reset-button', 'click', () => this.reset());
    on('pause-button', 'click', () => this.pause());
    on('follow', 'change', () => this.follow($('follow').checked));
    on('spacetime-button', 'click', () => this.finish());
    this.enable();
  }

  // What the stepping worker could not do is said, and the next action starts it again.
  async guarded(action) {
    try {
      await action;
    } catch (failure) {
      this.running = null;
      this.key = null;
      this.enable();
      $('step-note').textContent = `The stepping engine stopped: ${failure.message || failure}`;
    }
  }

  // The machine in the panes loaded, unless it is the one loaded; false when it cannot run.
  async ensureLoaded() {
    const run = this.machineRun();
    const key = JSON.stringify(run);
    if (key === this.key) return this.machine !== null && this.view !== null;
    this.key = key;
    this.machine = null;
    this.view = null;
    this.endShown = false;
    const answer = await this.stepper.request({type: 'load', ...run});
    if (key !== this.key) return false;
    this.machine = answer.machine;
    this.onLoaded(answer.view !== null);
    this.tree.clear();
    this.spaceTime.clear('');
    $('report').textContent = '';
    if (!answer.view) {
      $('shown').textContent = 'The machine or its words cannot run: see the messages.';
      this.tapes.setMachine([], 0);
      this.enable();
      return false;
    }
    this.tapes.setMachine(this.machine.symbols, this.machine.tapes);
    this.diagram.setMachine(this.machine);
    this.show(answer.view);
    return true;
  }

  // The machine was edited: the next action loads it again.
  forget() {
    this.key = null;
  }

  atStart() {
    return this.view === null || (this.view.mode === 'search' && this.view.takenUp === 0);
  }

  // The breakpoints the user set, as the engine takes them; a note for any it cannot.
  breakpoints() {
    const breakpoints = {};
    const notes = [];
    const state = $('bp-state').value.trim();
    if (state !== '' && this.machine) {
      const k = this.machine.states.findIndex((entry) => entry.name === state);
      if (k < 0) notes.push(`no state ${state}`);
      else breakpoints.state = k;
    }
    const number = (id, name, most) => {
      const text = $(id).value.trim();
      if (text === '') return;
      if (!/^\d+$/.test(text) || Number(text) > most) notes.push(`no ${name} ${text}`);
      else breakpoints[name] = Number(text);
    };
    number('bp-rule', 'rule', (this.machine?.ruleCount ?? 0) - 1);
    number('bp-configuration', 'configuration', Number.MAX_SAFE_INTEGER);
    $('step-note').textContent = notes.length > 0 ? `Breakpoints not set: ${notes.join(', ')}` : '';
    return breakpoints;
  }

  hasBreakpoints() {
    return ['bp-state', 'bp-rule', 'bp-configuration'].some((id) => $(id).value.trim() !== '');
  }

  async step() {
    const started = performance.now();
    if (!(await this.ensureLoaded()) || this.running) return;
    const answer = await this.stepper.request({type: 'step', count: 1, breakpoints: {}});
    this.show(answer.view);
    $('shown').dataset.stepMs = (performance.now() - started).toFixed(2);
  }

  async back() {
    if (!(await this.ensureLoaded()) || this.running) return;
    const view = this.view;
    const number = view.mode === 'branch' ? view.steps - 1 : view.takenUp - 1;
    if (number < 0) return;
    this.endShown = false;
    this.show(await this.stepper.request({type: 'goTo', number}));
  }

  async reset() {
    if (!(await this.ensureLoaded()) || this.running) return;
    this.endShown = false;
    if (this.view.mode === 'branch') {
      await this.stepper.request({type: 'follow', on: false});
    }
    this.show(await this.stepper.request({type: 'goTo', number: 0}));
  }

  async follow(on) {
    if (!(await this.ensureLoaded()) || this.running) {
      $('follow').checked = this.view?.mode === 'branch';
      return;
    }
    $('follow').checked = on;
    this.show(await this.stepper.request({type: 'follow', on}));
  }

  async choose(k) {
    if (this.running) return;
    this.show(await this.stepper.request({type: 'choose', k}));
  }

  // Runs at the chosen speed until the end, a breakpoint, a choice of the branch followed or
  // a pause; resolves then.
  async run(speed) {
    if (!(await this.ensureLoaded()) || this.running) return;
    const breakpoints = this.breakpoints();
    if (speed === 'engine') {
      this.running = 'engine';
      this.enable();
      try {
        const answer = await this.stepper.request({type: 'run', breakpoints});
        this.show(answer.view, answer.breakpoint ? 'Stopped at a breakpoint' : '');
      } finally {
        this.running = null;
        this.enable();
      }
      return;
    }
    this.running = 'animated';
    this.enable();
    const perSecond = Number(speed);
    let last = performance.now();
    let owed = 1;
    while (this.running === 'animated') {
      await new Promise((resolve) => setTimeout(resolve, 16));
      const now = performance.now();
      owed += (now - last) / 1000 * perSecond;
      last = now;
      if (owed < 1) continue;
      const steps = Math.floor(owed);
      owed -= steps;
      const answer = await this.stepper.request({type: 'step', count: steps, breakpoints});
      if (this.running !== 'animated') break;
      this.show(answer.view, answer.breakpoint ? 'Stopped at a breakpoint' : '');
      if (answer.breakpoint || answer.view.ended !== '' || this.waitsForChoice(answer.view)) break;
    }
    this.running = null;
    this.enable();
  }

  // A run at engine speed stops between two slices, and shows where it stopped.
  pause() {
    if (this.running === 'engine') {
      this.stepper.pause();
      return;
    }
    this.running = null;
    this.enable();
  }

  waitsForChoice(view) {
    return view.mode === 'branch' && (view.alternatives !== 1 || view.halts === 1);
  }

  enable() {
    const idle = this.running === null;
    $('pause-button').disabled = idle;
    for (const id of ['step-button', 'back-button', 'reset-button', 'follow', 'spacetime-button']) {
      $(id).disabled = !idle;
    }
    $('run-button').disabled = !idle;
  }

  // The program's own whole run of the set: its report and, for a run with one
  // configuration all along, the space-time diagram.
  async finish() {
    const started = performance.now();
    if (!(await this.ensureLoaded())) return;
    $('spacetime-info').textContent = 'Running…';
    const finished = await this.stepper.request({type: 'finish'});
    $('report').textContent = finished.text.replace(/^\n+/, '');
    if (finished.width > 0) {
      this.spaceTime.draw(finished);
      $('spacetime').dataset.ms = (performance.now() - started).toFixed(0);
    } else {
      this.spaceTime.clear('No space-time diagram: the run had more than one configuration at once.');
    }
  }

  // Shows `view` (see src/stepping/stepping.cpp for its fields).
  show(view, note = '') {
    this.view = view;
    const machine = this.machine;
    const state = machine.states[view.state].name;
    const shown = $('shown');
    if (view.mode === 'branch') {
      shown.textContent = `Branch from configuration #${view.number}, step ${view.steps} · ` +
                          `State ${state} · Level ${view.depth}`;
    } else {
      shown.textContent = (view.number === 0 ? 'Initial configuration' : `Configuration #${view.number}`) +
                          ` · State ${state} · Level ${view.depth}`;
    }
    shown.dataset.number = view.number;
    shown.dataset.state = state;
    shown.dataset.mode = view.mode;
    $('follow').checked = view.mode === 'branch';
    const ended = view.ended === '' ? '' :
        `Run ended: ${view.ended}${view.stop ? ` (${view.stop} bound)` : ''}`;
    $('step-note').textContent = [note, ended,
        `${count(view.takenUp)} taken up, ${count(view.created)} created`].filter(Boolean).join(' · ');
    this.tapes.show(view.tapes);
    $('trace-text').textContent = view.trace;
    this.diagram.mark(view);
    this.showChoices(view);
    this.showSearch(view);
    this.showPath(view);
    this.scheduleTree(view);
    if (view.ended !== '' && !this.endShown) {
      this.endShown = true;
      this.onEnded(view);
      this.guarded(this.finish());
    }
  }

  showChoices(view) {
    const box = $('choices');
    const choosing = view.mode === 'branch' && view.rule >= 0 && view.alternatives > 1;
    box.hidden = !choosing;
    if (!choosing) return;
    const listed = this.machine.rules[view.rule]?.alternatives ||
                   Array.from({length: view.alternatives}, (_, k) => ({text: `alternative ${k + 1}`}));
    const buttons = listed.slice(0, MOST_CHOICES).map((alternative, k) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'choice';
      button.dataset.k = k + 1;
      button.textContent = alternative.text.trim();
      button.addEventListener('click', () => this.guarded(this.choose(k + 1)));
      return button;
    });
    const label = document.createElement('span');
    label.textContent = 'Choose the alternative to follow:';
    box.replaceChildren(label, ...buttons);
    if (view.alternatives > MOST_CHOICES) {
      // The others by number.
      const other = document.createElement('input');
      other.type = 'number';
      other.min = 1;
      other.max = view.alternatives;
      other.placeholder = `1 to ${view.alternatives}`;
      other.addEventListener('change', () => this.guarded(this.choose(Number(other.value))));
      box.append(`… ${count(view.alternatives - MOST_CHOICES)} more: alternative `, other);
    }
  }

  // The level being taken up and the configurations waiting, in breadth-first order.
  showSearch(view) {
    const states = this.machine.states;
    const symbols = this.machine.symbols;
    if (view.mode === 'branch') {
      $('level').textContent = '(following one branch: the search waits where it was)';
      $('waiting').replaceChildren();
      return;
    }
    const waiting = view.created - view.number - (view.ended === '' ? 0 : 1);
    $('level').textContent = view.ended !== '' ? '' :
        `· level ${view.depth}, up to #${view.levelEnd - 1} · ${count(Math.max(0, waiting))} configurations waiting`;
    const items = view.waiting.map((entry) => {
      const item = document.createElement('li');
      const heads = entry.heads.map((id) => symbols[id].text).join(' | ');
      item.textContent = `#${entry.number} ${states[entry.state].name} [${heads}]`;
      if (entry.number === view.number) item.className = 'current';
      else if (entry.number >= view.levelEnd) item.className = 'next-level';
      return item;
    });
    $('waiting').replaceChildren(...items);
  }

  showPath(view) {
    const box = $('path');
    box.hidden = !view.path;
    if (!view.path) return;
    const states = this.machine.states;
    const steps = view.path.map((entry) => {
      const number = entry.number >= 0 ? `#${entry.number} ` : '';
      const rule = entry.rule === undefined ? '' : ` —${entry.rule}-${entry.alternative}→ `;
      return `${number}${states[entry.state].name}${rule}`;
    });
    box.textContent = `Witness path (${count(view.path.length)} configurations): ${steps.join('')}`;
  }

  scheduleTree(view) {
    if (view.mode === 'branch') return;
    if (view.tree < 0) {
      this.tree.clear('The computation tree grew past what is kept: the search goes on without it.');
      return;
    }
    if (view.tree > TreePicture.MOST_NODES) {
      this.tree.clear(`${count(view.tree)} configurations: too many to draw here.`);
      return;
    }
    clearTimeout(this.treeTimer);
    const wait = Math.max(0, this.treeDrawn + TREE_EVERY_MS - performance.now());
    this.treeTimer = setTimeout(() => this.guarded((async () => {
      if (this.running === 'engine') return;
      this.treeDrawn = performance.now();
      const dot = await this.stepper.request({type: 'tree'});
      if (dot === '' || this.view !== view) return;
      await this.tree.draw(dot);
      this.tree.mark(view.number);
    })()), wait);
  }
}
