// The page's side of the stepping worker: requests answered in turn, progress passed on.
export class Stepper {
  constructor() {
    this.worker = null;
    this.waiting = new Map();
    this.next = 1;
    this.onProgress = () => {};
    this.onRunProgress = () => {};
  }

  ensureWorker() {
    if (this.worker) return this.worker;
    this.worker = new Worker(new URL('step-worker.js', import.meta.url), {type: 'module'});
    this.worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'progress') this.onProgress(message.view);
      else if (message.type === 'runProgress') this.onRunProgress(message);
      else this.settle(message.id, message);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.failAll(event.message || 'the stepping engine could not start');
    };
    return this.worker;
  }

  settle(id, message) {
    const pending = this.waiting.get(id);
    if (!pending) return;
    this.waiting.delete(id);
    if (message.failed !== undefined) pending.reject(new Error(message.failed));
    else pending.resolve(message.result);
  }

  failAll(reason) {
    for (const pending of this.waiting.values()) pending.reject(new Error(reason));
    this.waiting.clear();
    this.worker?.terminate();
    this.worker = null;
  }

  // Resolves to the worker's answer to `request`.
  request(request) {
    const worker = this.ensureWorker();
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, {resolve, reject});
      worker.postMessage({...request, id});
    });
  }

  pause() {
    this.worker?.postMessage({type: 'pause'});
  }

  // Ends the worker and what it holds: a run that must stop at once.
  stop() {
    this.failAll('stopped');
  }
}
