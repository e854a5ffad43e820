import { timeZoneCases } from "./timezone.cases";

// Fourteen hours ahead of UTC: local midnight is still the previous UTC day.
timeZoneCases("Pacific/Kiritimati");
