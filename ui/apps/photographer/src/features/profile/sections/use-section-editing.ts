// An editable section's state: whether its form is open, and its save. A
// patch that changes nothing only closes the form; a failed save keeps the
// form open and says so.
import { useToast } from "@lumenfold/workspace-ui";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import type { ProfilePatch } from "../profile-merge";
import { useUpdateProfile } from "../use-update-profile";

export function useSectionEditing() {
  const { t } = useTranslation("common");
  const { showToast } = useToast();
  const update = useUpdateProfile();
  const [editing, setEditing] = useState(false);

  /** Saves `patch`; null (the form is not valid) saves nothing. */
  const save = (patch: ProfilePatch | null) => {
    if (patch === null) return;
    if (Object.keys(patch).length === 0) {
      setEditing(false);
      return;
    }
    update.mutate(patch, {
      onSuccess: () => setEditing(false),
      onError: () => showToast(t("common.saveError"), "error"),
    });
  };

  return { editing, setEditing, saving: update.isPending, save };
}
