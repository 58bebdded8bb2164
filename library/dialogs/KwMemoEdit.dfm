object MemoEditForm: TMemoEditForm
  Left = 300
  Top = 200
  BorderStyle = bsDialog
  Caption = '文字編輯'
  ClientHeight = 281
  ClientWidth = 420
  Position = poScreenCenter
  KeyPreview = True
  OnKeyDown = FormKeyDown
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object Memo1: TMemo
    Left = 8
    Top = 8
    Width = 404
    Height = 225
    OnKeyPress = Memo1KeyPress
  end
  object Button1: TButton
    Left = 110
    Top = 245
    Width = 80
    Height = 27
    Caption = '確定'
    ModalResult = 1
  end
  object Button2: TButton
    Left = 230
    Top = 245
    Width = 80
    Height = 27
    Caption = '取消'
    ModalResult = 2
  end
end
