// Delay before reconnect attempt `attempt` (0-based): doubling from `base`,
// capped, with up to 20 % random spread so that many browsers dropped at once
// do not come back in step.
export function backoffDelay(attempt: number, random: () => number = Math.random, base = 1000, cap = 30000): number {
  const plain = Math.min(cap, base * 2 ** Math.min(attempt, 30))
  return Math.round(plain * (0.8 + 0.2 * random()))
}
