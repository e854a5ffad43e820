/** Runs one task of the queue: a function that starts the work and gives its result. */
export type SerialTask<T> = () => T | PromiseLike<T>;

/** Starts a task once every task queued before it has settled. */
export type SerialRun = <T>(task: SerialTask<T>) => Promise<T>;

/**
 * A queue that starts each task after the previous one has settled, failures
 * included. The caller gets the task's own promise, so it sees the result or the
 * failure; the queue itself goes on from a copy whose failure is swallowed, so
 * one failed task never blocks the ones after it.
 */
export function createSerialQueue(): SerialRun {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(task: SerialTask<T>): Promise<T> => {
    // Wrapping the call in then() also turns a task that throws before it
    // returns a promise into a rejected promise instead of an exception here.
    const result = tail.then(() => task());
    tail = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  };
}
