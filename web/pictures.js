// The machine's state diagram and the computation tree, drawn from the engine's own DOT text
// by Graphviz compiled to WebAssembly (viz.js, loaded once it is first needed): the state
// shown and the rule that made its configuration marked in the diagram, the configuration
// shown in the tree.

let viz = null;
function graphviz() {
  viz ??= import('./viz.js').then((module) => module.instance());
  return viz;
}

// The SVG of `dot`, or a note of why there is none.
async function drawn(dot) {
  try {
    return (await graphviz()).renderSVGElement(dot);
  } catch (failure) {
    const note = document.createElement('p');
    note.className = 'picture-note';
    note.textContent = `Not drawn: ${failure.message || failure}`;
    return note;
  }
}

// Graphviz names each node and edge of its SVG by its title: "s3", "r2", "s0->r2".
function byTitle(svg) {
  const titled = new Map();
  for (const group of svg.querySelectorAll('g.node, g.edge')) {
    const title = group.querySelector('title')?.textContent;
    if (title) titled.set(title, group);
  }
  return titled;
}

export class StateDiagram {
  // Drawn while the machine has at most so many states and rules.
  static MOST_STATES = 150;
  static MOST_RULES = 600;

  constructor(element) {
    this.element = element;
    this.marked = [];
    this.titled = new Map();
    this.edgeOf = new Map();
  }

  // A machine's description (see src/stepping): its diagram is drawn anew.
  async setMachine(machine) {
    this.marked = [];
    this.titled = new Map();
    this.edgeOf = edgesOfAlternatives(machine.rules);
    const alternatives = machine.rules.reduce((sum, rule) => sum + rule.alternatives.length, 0);
    if (machine.states.length > StateDiagram.MOST_STATES || alternatives > StateDiagram.MOST_RULES ||
        machine.rules.length < machine.ruleCount) {
      this.element.textContent = `${machine.states.length} states and ${alternatives} rule ` +
                                 'alternatives: too many to draw here.';
      return;
    }
    const svg = await drawn(machine.diagram);
    this.element.replaceChildren(svg);
    if (svg.tagName === 'svg') this.titled = byTitle(svg);
    if (this.last) this.mark(this.last);
  }

  // The state of the configuration shown, and the rule and alternative it was made by.
  mark(view) {
    this.last = view;
    for (const element of this.marked) element.classList.remove('current', 'applied');
    this.marked = [];
    const add = (title, name) => {
      const group = this.titled.get(title);
      if (!group) return;
      group.classList.add(name);
      this.marked.push(group);
    };
    add(`s${view.state}`, 'current');
    if (view.made) {
      const way = this.edgeOf.get(`${view.made.rule}-${view.made.alternative}`);
      if (way) {
        const {edge, line} = way;
        add(`s${edge.from}->r${edge.index}`, 'applied');
        add(`r${edge.index}->s${edge.to}`, 'applied');
        // The label has a line per alternative, in order: the one applied stands out.
        const text = this.titled.get(`r${edge.index}`)?.querySelectorAll('text')[line];
        if (text) {
          text.classList.add('applied');
          this.marked.push(text);
        }
      }
    }
  }
}

// The diagram's edge of each rule's alternative ("rule-k") and its line in the edge's label,
// numbered as the engine numbers them: an edge per ordered pair of states, in the order of
// the first alternative that joins them, a line per alternative in rule order.
function edgesOfAlternatives(rules) {
  const pairs = new Map();
  const ways = new Map();
  rules.forEach((rule, r) => {
    rule.alternatives.forEach((alternative, k) => {
      const pair = `${rule.from}>${alternative.to}`;
      if (!pairs.has(pair)) {
        pairs.set(pair, {index: pairs.size, from: rule.from, to: alternative.to, lines: 0});
      }
      const edge = pairs.get(pair);
      ways.set(`${r}-${k + 1}`, {edge, line: edge.lines++});
    });
  });
  return ways;
}

export class TreePicture {
  // Graphviz lays out a tree of at most so many configurations fast enough to follow a run.
  static MOST_NODES = 400;

  constructor(element) {
    this.element = element;
    this.current = null;
    this.titled = new Map();
  }

  clear(text = '') {
    this.element.textContent = text;
    this.titled = new Map();
  }

  async draw(dot) {
    const svg = await drawn(dot);
    this.element.replaceChildren(svg);
    this.titled = svg.tagName === 'svg' ? byTitle(svg) : new Map();
    this.current = null;
  }

  // The configuration shown.
  mark(number) {
    this.current?.classList.remove('current');
    this.current = this.titled.get(`c${number}`) || null;
    this.current?.classList.add('current');
  }
}
